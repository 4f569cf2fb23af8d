#pragma once

#include "glow/GlowAnimation.h"
#include "glow/GlowLayers.h"
#include "glow/ScreenEdgeShape.h"

#include <QWidget>

#include <optional>

namespace glow {

class Poller;

// The soft line round one screen's edge in a single view of the screen's
// size: a blurred wide stroke under a sharp thin one, cyan while an agent
// talks, mint while the microphone listens, breathing while shown. Only the
// band along the edges is ever repainted. Over a compositor the overlay shows
// the glow in small windows along the edges instead (EdgeGlowWindows); this
// view serves the display without one, and says how the glow looks.
class ScreenEdgeGlow : public QWidget {
    Q_OBJECT

public:
    ScreenEdgeGlow(Poller* poller, double topInset, double sideInset, double radius, std::optional<QRectF> notch,
                   QWidget* parent = nullptr);

    // Without a compositor a window cannot be see-through: the glow then
    // draws only its sharp line, opaque, and lineRegion() is what the window
    // is cut down to.
    void setOpaqueFallback(bool on);
    QRegion lineRegion() const;

    bool pulse() const { return m_animation.breathing(); }
    ScreenEdgeShape shape() const;
    const QRegion& band();
    const GlowAnimation& animation() const { return m_animation; }

    // Paints the glow as it looks at `now` (AnimationClock seconds).
    void paintGlow(QPainter& painter, double now);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void prepareLayers();
    void nextFrame();

    // What a frame shows, in the steps a screen can show: a frame that
    // would look the same as the last one is not drawn.
    struct FrameKey {
        int bloom = -1;
        int core = -1;
        int width = -1;
        QRgb colour = 0;
        bool operator==(const FrameKey&) const = default;
    };
    FrameKey frameKey(double now) const;

    const double m_topInset;
    const double m_sideInset;
    const double m_radius;
    const std::optional<QRectF> m_notch;

    GlowAnimation m_animation;
    GlowLayers m_layers;
    bool m_opaqueFallback = false;
    FrameKey m_painted;
    double m_paintedAt = 0;
    mutable QRegion m_lineRegion;
    mutable QSize m_lineRegionSize;
    mutable double m_lineRegionWidth = -1;
};

} // namespace glow
