#pragma once

#include "paint/Animation.h"

#include <QChar>

#include <deque>
#include <functional>

namespace tellwick {

// One digit card of the flip clock: the digit it shows and how far it is
// folded. When its digit changes the card folds away (0 to 90 degrees, ease
// in, 0.16 s), the new digit is swapped in while it is edge-on, and it
// unfolds from the other side (-90 to 0, ease out, 0.16 s). Each change
// schedules its own swap, so quick changes end on the latest digit. Time is
// the animation clock's, so tests can step it.
class FlipUnit {
public:
    static constexpr double kHalf = 0.16;

    // The first value a card gets, or any value before it is shown, takes
    // effect without a flip.
    void setValue(QChar value, const std::function<void()>& tick);
    void appear();

    QChar value() const { return m_value; }
    // The digit printed on the card now.
    QChar digit() const { return m_shown.isNull() ? m_value : m_shown; }
    // Applies the swaps that are due and returns the angle at that moment.
    double angleAt(double now);
    bool animating(double now) const;
    bool appeared() const { return m_appeared; }

private:
    struct Swap {
        double at;
        QChar digit;
    };

    void applySwaps(double now);

    QChar m_value;
    QChar m_shown;
    bool m_appeared = false;
    paint::Animated m_angle;
    std::deque<Swap> m_swaps;
};

} // namespace tellwick
