/*
 * Turns the poller's state into what the glow shows at any moment. A state change starts two eased
 * 0.25 s fades: the colour, from wherever the last change had reached, and the lit level, 0 when
 * idle and 1 otherwise. frame() joins these with the breath, which runs from startBreathing on.
 */
#include "glow/GlowAnimation.h"

#include "glow/Poller.h"

namespace glow {

namespace {

constexpr double kChangeSeconds = 0.25;

} // namespace

QColor mixColours(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())));
}

QColor GlowFrame::colour() const
{
    return mixColours(from, to, change);
}

GlowAnimation::GlowAnimation(Poller* poller, QObject* parent)
    : QObject(parent)
    , m_poller(poller)
    , m_tunables(GlowTunables::fromEnvironment())
{
    // Without a poller the glow starts idle. The change starts finished, with both colours the
    // same.
    m_state = poller ? poller->state() : VState::idle;
    m_lit.set(m_state == VState::idle ? 0 : 1);
    m_change.set(1);
    m_fromColour = m_toColour = stateColour(m_state);
    if (poller)
        connect(poller, &Poller::stateChanged, this, &GlowAnimation::onStateChanged);
}

void GlowAnimation::onStateChanged(VState state)
{
    if (state == m_state)
        return;
    const double now = paint::AnimationClock::now();
    // The content is built anew: the tunables read then take effect now.
    m_tunables = GlowTunables::fromEnvironment();
    // Starting from the colour shown now keeps an interrupted change from jumping: halfway from A
    // to B, the new fade begins at their midpoint.
    m_fromColour = mixColours(m_fromColour, m_toColour, m_change.value(now));
    m_toColour = stateColour(state);
    m_change.set(0);
    m_change.animateTo(1, kChangeSeconds, paint::Easing::EaseInOut);
    m_lit.animateTo(state == VState::idle ? 0 : 1, kChangeSeconds, paint::Easing::EaseInOut);
    m_state = state;
    emit changed();
}

void GlowAnimation::startBreathing(double now)
{
    if (m_breathing)
        return;
    m_breathing = true;
    m_breathStart = now;
}

GlowFrame GlowAnimation::frame(double now) const
{
    // The breath stays at 0 until it starts, and while the clock runs instant.
    const double breath = m_breathing && !paint::AnimationClock::instant() ? breathAt(now - m_breathStart) : 0;
    return { m_fromColour, m_toColour, m_change.value(now), glowLook(m_lit.value(now), breath, m_tunables) };
}

bool GlowAnimation::changing(double now) const
{
    return m_change.running(now) || m_lit.running(now);
}

bool GlowAnimation::animating(double now) const
{
    // Once the lit level reaches 0, the breath needs no more frames.
    return changing(now) || (m_breathing && m_lit.value(now) > 0);
}

} // namespace glow
