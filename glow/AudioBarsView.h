#pragma once

#include "paint/Animation.h"

#include <QSizeF>

#include <array>

class QPainter;
class QPointF;

namespace glow {

// The listening card's level meter: five mint bars whose heights follow the
// input level, easing to each new level over 0.08 s.
class AudioBarsView {
public:
    static constexpr std::array<double, 5> kWeights { 0.45, 0.85, 1.0, 0.75, 0.4 };
    static constexpr double kBarWidth = 2.8;
    static constexpr double kSpacing = 2.5;
    static constexpr double kHeight = 15;

    // The height of a bar of the given weight at an input level.
    static double barHeight(double rms, double weight);

    void setRms(double rms);
    double rms() const { return m_rms; }
    static QSizeF size();
    bool animating() const;
    // Draws the bars with their box's top-left corner at origin.
    void paint(QPainter& painter, const QPointF& origin) const;

private:
    double m_rms = 0;
    std::array<paint::Animated, kWeights.size()> m_heights { initialHeights() };
    static std::array<paint::Animated, kWeights.size()> initialHeights();
};

} // namespace glow
