#include "glow/NotchCutout.h"

namespace glow {

NotchInfo notchCutout(const ScreenTop& top)
{
    if (!top.leftArea || !top.rightArea)
        return {};
    const double left = top.leftArea->width();
    const double right = top.rightArea->width();
    const double frame = top.frameWidth;
    const double height = top.safeTopInset <= 30 ? 30 : top.safeTopInset;
    if (!(left < frame - right))
        return {};
    return { QRectF(left, 0, frame - right - left, height), height };
}

NotchInfo notchCutout(const QScreen* /*screen*/)
{
    // Neither X11 nor Wayland tells applications about a camera housing.
    return notchCutout(ScreenTop {});
}

} // namespace glow
