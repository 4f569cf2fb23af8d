#include "Tellwick/screens/ToggleSwitch.h"

#include "paint/Brand.h"
#include "paint/Shapes.h"

#include <QKeyEvent>
#include <QPainter>

namespace tellwick {

namespace {

constexpr qreal kTrackWidth = 46;
constexpr qreal kTrackHeight = 26;
// Room round the track for the focus ring, so it never covers the knob.
constexpr qreal kRingRoom = 4;
constexpr qreal kKnobInset = 3;

QRectF trackRect(const QSizeF& size)
{
    return QRectF(kRingRoom, (size.height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

} // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent)
    : KeyboardButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName);
}

QSize ToggleSwitch::sizeHint() const
{
    return { int(kTrackWidth + 2 * kRingRoom), int(kTrackHeight + 2 * kRingRoom) };
}

QRectF ToggleSwitch::knobRect(const QSizeF& size, bool on)
{
    const QRectF track = trackRect(size);
    const qreal side = track.height() - 2 * kKnobInset;
    const qreal x = on ? track.right() - kKnobInset - side : track.left() + kKnobInset;
    return { x, track.top() + kKnobInset, side, side };
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.55);
    else if (isDown())
        painter.setOpacity(0.85);

    const bool on = isChecked();
    const QRectF track = trackRect(size());
    const QPainterPath capsule = paint::capsule(track);
    if (on) {
        painter.fillPath(capsule, Brand::signal(track));
    } else {
        painter.fillPath(capsule, Brand::white(0.08));
        painter.strokePath(paint::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(Brand::white(0.28), 1));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? Brand::frost() : Brand::slate());
    painter.drawEllipse(knobRect(size(), on));

    if (showsFocusRing()) {
        // The console's focus ring: a light ring outside a dark one, one of
        // which stands out on the gradient, on glass and on the backdrop.
        painter.setBrush(Qt::NoBrush);
        painter.setOpacity(1.0);
        painter.setPen(QPen(Brand::abyss(), 2));
        painter.drawPath(paint::capsule(track.adjusted(-1.5, -1.5, 1.5, 1.5)));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(paint::capsule(track.adjusted(-3, -3, 3, 3)));
    }
}

} // namespace tellwick
