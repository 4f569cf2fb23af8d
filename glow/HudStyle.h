#pragma once

#include <QColor>
#include <QFont>

// The heads-up panel's measures, fonts and colours, in points.
namespace glow::HudStyle {

inline constexpr double kTopPadding = 4;
inline constexpr double kSidePadding = 14;

inline constexpr double kCardMaxWidth = 620;
inline constexpr double kCardPaddingX = 16;
inline constexpr double kCardPaddingY = 12;
inline constexpr double kCardRadius = 18;
inline constexpr double kCardRowSpacing = 8;
inline constexpr double kHeaderSpacing = 8;
inline constexpr double kHeaderGap = 8; // least room between the header word and the buttons
inline constexpr double kDot = 7;
inline constexpr double kSilenceHeight = 2.5;
inline constexpr double kTranscriptLineSpacing = 3;
inline constexpr int kTranscriptLines = 4;
inline constexpr int kPlaceholderLines = 2;

inline constexpr double kPillPaddingX = 14;
inline constexpr double kPillPaddingY = 8;
inline constexpr double kPillSpacing = 10;

inline constexpr double kCaretSeconds = 0.55;
inline constexpr double kChangeSeconds = 0.18;
inline constexpr double kSilenceSeconds = 0.09;

struct Shadow {
    double opacity;
    double blurRadius;
    double offsetY;
};
inline constexpr Shadow kCardShadow { 0.45, 16, 8 };
inline constexpr Shadow kPillShadow { 0.4, 12, 6 };

// A colour as the design states it: red, green, blue and opacity, each from
// 0 to 1. The accents (the card's mint, the pill's cyan) come from the Brand
// palette.
struct Rgba {
    double r;
    double g;
    double b;
    double opacity = 1;
};
QColor rgb(const Rgba& colour);

// The listening card: its fill and mint border, the header word, the words
// heard (settled, still pending, the blinking caret in mint), the hint shown
// before any words, and the silence bar's track (its fill is mint).
inline constexpr Rgba kCardFill { 0.04, 0.07, 0.06, 0.93 };
inline constexpr double kCardBorderOpacity = 0.62;
inline constexpr double kCardBorderWidth = 1.2;
inline constexpr Rgba kHeaderText { 0.58, 0.96, 0.72 };
inline constexpr Rgba kSettledWords { 0.97, 0.98, 0.99 };
inline constexpr Rgba kPendingWords { 0.65, 0.95, 0.78 };
inline constexpr double kCaretOpacity = 0.85;
inline constexpr Rgba kPlaceholderText { 1, 1, 1, 0.6 };
inline constexpr Rgba kSilenceTrack { 1, 1, 1, 0.08 };

// The talking pill: its fill and cyan border, the talker's name and
// "speaking".
inline constexpr Rgba kPillFill { 0.04, 0.07, 0.1, 0.92 };
inline constexpr double kPillBorderOpacity = 0.55;
inline constexpr double kPillBorderWidth = 1.1;
inline constexpr Rgba kLabelText { 1, 1, 1, 0.92 };
inline constexpr Rgba kSpeakingText { 0.65, 0.88, 1.0, 0.85 };

// The dot that starts the card's and the pill's row blinks with the caret,
// between its full accent colour and this opacity of it.
inline constexpr double kDotDimOpacity = 0.45;

// The chips' labels, and the fill of "Clear"; "Send now" fills with mint,
// "Interrupt & Reply" with cyan.
inline constexpr Rgba kClearText { 1, 1, 1, 0.78 };
inline constexpr Rgba kClearFill { 1, 1, 1, 0.09 };
inline constexpr Rgba kSendText { 0.02, 0.16, 0.09 };
inline constexpr Rgba kInterruptText { 0.02, 0.12, 0.18 };

QFont headerFont();
QFont transcriptFont();
QFont placeholderFont();
QFont caretFont();
QFont labelFont();
QFont speakingFont();
QFont chipFont(bool semibold);

} // namespace glow::HudStyle
