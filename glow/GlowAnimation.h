#pragma once

#include "glow/GlowLook.h"
#include "glow/VState.h"

#include "paint/Animation.h"

#include <QColor>
#include <QObject>
#include <QPointer>

namespace glow {

class Poller;

// What the glow shows at one moment: the colour it is changing from and to
// (the same once the change is over), how far the change has come, and the
// two strokes' opacities and the sharp line's width.
struct GlowFrame {
    QColor from;
    QColor to;
    double change = 1;
    GlowLook look;

    // The two colours mixed as far as the change has come.
    QColor colour() const;
};

// The glow's state over time for one screen, without any drawing: it follows
// the poller's state (a change fades colour, opacities and width over
// 0.25 s), and breathes from the first time the glow is shown.
class GlowAnimation : public QObject {
    Q_OBJECT

public:
    explicit GlowAnimation(Poller* poller, QObject* parent = nullptr);

    GlowFrame frame(double now) const;
    // Whether anything still moves: a change under way, or the breath of a
    // lit glow.
    bool animating(double now) const;
    // Whether a state change is under way: colour and width move too, not
    // only the opacities.
    bool changing(double now) const;

    // The breath begins the first time the glow is shown and runs on from
    // there, hidden or not; later calls change nothing.
    void startBreathing(double now);
    bool breathing() const { return m_breathing; }
    double breathStart() const { return m_breathStart; }

    // Read from the environment at each state change.
    const GlowTunables& tunables() const { return m_tunables; }

signals:
    // The state changed: colours, tunables and the lit fade start anew.
    void changed();

private:
    void onStateChanged(VState state);

    QPointer<Poller> m_poller;
    VState m_state = VState::idle;
    GlowTunables m_tunables;
    paint::Animated m_lit;
    paint::Animated m_change;
    QColor m_fromColour;
    QColor m_toColour;
    bool m_breathing = false;
    double m_breathStart = 0;
};

// The colour a fraction t of the way from one colour to another.
QColor mixColours(const QColor& from, const QColor& to, double t);

} // namespace glow
