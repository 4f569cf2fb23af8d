/*
 * Sequences one card's flip. setValue starts the fold to 90 degrees and queues a swap for when it
 * ends. applySwaps, called from setValue and angleAt, shows the queued digit and restarts the
 * angle from -90 to 0 at the swap's time.
 */
#include "Tellwick/spend/FlipUnit.h"

namespace tellwick {

void FlipUnit::setValue(QChar value, const std::function<void()>& tick)
{
    if (value == m_value)
        return;
    m_value = value;
    // Before appear(), a new value just replaces the old one, with no tick and no flip.
    if (!m_appeared)
        return;
    if (tick)
        tick();
    const double now = paint::AnimationClock::now();
    // Due swaps are applied first, so they cannot overwrite the fold that follows.
    applySwaps(now);
    m_angle.animateTo(90, kHalf, paint::Easing::EaseIn);
    m_swaps.push_back({ now + kHalf, value });
}

void FlipUnit::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_shown = m_value;
}

void FlipUnit::applySwaps(double now)
{
    const bool instant = paint::AnimationClock::instant();
    // In instant mode every queued swap applies at once.
    while (!m_swaps.empty() && (instant || m_swaps.front().at <= now)) {
        const Swap swap = m_swaps.front();
        m_swaps.pop_front();
        m_shown = swap.digit;
        // Edge-on from the other side, then unfold from the moment of the swap.
        m_angle.from = -90;
        m_angle.to = 0;
        m_angle.start = swap.at;
        m_angle.duration = kHalf;
        m_angle.easing = paint::Easing::EaseOut;
    }
}

double FlipUnit::angleAt(double now)
{
    applySwaps(now);
    return m_angle.value(now);
}

bool FlipUnit::animating(double now) const
{
    return !m_swaps.empty() || m_angle.running(now);
}

} // namespace tellwick
