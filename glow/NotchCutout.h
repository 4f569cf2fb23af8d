#pragma once

#include <QRectF>

#include <optional>

class QScreen;

namespace glow {

// What a screen says about the strip at its top: the two auxiliary areas
// left and right of a camera housing (both or neither), its frame's width
// and its top safe-area inset.
struct ScreenTop {
    std::optional<QRectF> leftArea;
    std::optional<QRectF> rightArea;
    double frameWidth = 0;
    double safeTopInset = 0;
};

struct NotchInfo {
    std::optional<QRectF> notch; // in view coordinates, y downward
    double topClearance = 28;    // how far below the top the heads-up panel keeps
};

inline constexpr double kTopClearanceWithoutNotch = 28;

NotchInfo notchCutout(const ScreenTop& top);

// Linux screens report no camera housing: no notch, clearance 28.
NotchInfo notchCutout(const QScreen* screen);

} // namespace glow
