#pragma once

#include "Tellwick/screens/KeyboardButton.h"

namespace tellwick {

// An on/off switch in the console's look: a capsule track with a round knob,
// lit with the signal gradient and the knob at the trailing end while on,
// glass with the knob at the leading end while off. Space, Enter and Return
// flip it; keyboard focus shows the same ring as the console's buttons.
// Screen readers see a check box with its accessible name.
class ToggleSwitch : public KeyboardButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The knob's circle for a switch of the given size and state; the
    // painting and the tests share it.
    static QRectF knobRect(const QSizeF& size, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tellwick
