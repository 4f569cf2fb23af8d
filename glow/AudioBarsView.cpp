#include "glow/AudioBarsView.h"

#include "paint/Brand.h"
#include "paint/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glow {

namespace {

constexpr double kLowest = 3.5;
constexpr double kHighest = 14;
constexpr double kEaseSeconds = 0.08;

} // namespace

double AudioBarsView::barHeight(double rms, double weight)
{
    const double height = rms * 11.5 * weight + kLowest;
    if (std::isnan(height))
        return kLowest;
    return std::clamp(height, kLowest, kHighest);
}

std::array<paint::Animated, AudioBarsView::kWeights.size()> AudioBarsView::initialHeights()
{
    std::array<paint::Animated, kWeights.size()> heights;
    for (auto& height : heights)
        height.set(kLowest);
    return heights;
}

void AudioBarsView::setRms(double rms)
{
    if (rms == m_rms)
        return;
    m_rms = rms;
    for (size_t i = 0; i < kWeights.size(); ++i)
        m_heights[i].animateTo(barHeight(rms, kWeights[i]), kEaseSeconds, paint::Easing::EaseOut);
}

QSizeF AudioBarsView::size()
{
    const double count = double(kWeights.size());
    return { count * kBarWidth + (count - 1) * kSpacing, kHeight };
}

bool AudioBarsView::animating() const
{
    return std::any_of(m_heights.begin(), m_heights.end(), [](const paint::Animated& a) { return a.running(); });
}

void AudioBarsView::paint(QPainter& painter, const QPointF& origin) const
{
    const double now = paint::AnimationClock::now();
    for (size_t i = 0; i < kWeights.size(); ++i) {
        const double height = m_heights[i].value(now);
        const QRectF bar(origin.x() + double(i) * (kBarWidth + kSpacing), origin.y() + (kHeight - height) / 2,
                         kBarWidth, height);
        painter.fillPath(paint::continuousRoundedRect(bar, 1.5), tellwick::Brand::mint());
    }
}

} // namespace glow
