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

QColor rgb(double r, double g, double b, double opacity = 1);

QFont headerFont();
QFont transcriptFont();
QFont placeholderFont();
QFont caretFont();
QFont labelFont();
QFont speakingFont();
QFont chipFont(bool semibold);

} // namespace glow::HudStyle
