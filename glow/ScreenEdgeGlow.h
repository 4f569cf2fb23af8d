#pragma once

#include "glow/BloomStrips.h"
#include "glow/GlowLook.h"
#include "glow/ScreenEdgeShape.h"
#include "glow/VState.h"

#include "paint/Animation.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace glow {

class Poller;

// The soft line round one screen's edge: a blurred wide stroke under a sharp
// thin one, cyan while an agent talks, mint while the microphone listens,
// breathing while shown. Only the band along the edges is ever repainted.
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

    bool pulse() const { return m_pulse; }
    ScreenEdgeShape shape() const;
    const QRegion& band();

    // Paints the glow as it looks at `now` (AnimationClock seconds).
    void paintGlow(QPainter& painter, double now);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onStateChanged(VState state);
    void prepareBloom();
    bool animating(double now) const;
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

    QPointer<Poller> m_poller;
    const double m_topInset;
    const double m_sideInset;
    const double m_radius;
    const std::optional<QRectF> m_notch;

    bool m_pulse = false;
    double m_breathStart = 0;
    bool m_opaqueFallback = false;
    VState m_state = VState::idle;
    GlowTunables m_tunables;
    // A state change fades colour, opacities and width over 0.25 s.
    paint::Animated m_lit;
    paint::Animated m_change;
    QColor m_fromColour;
    QColor m_toColour;
    BloomStrips m_bloom;
    FrameKey m_painted;
    double m_paintedAt = 0;
    mutable QRegion m_lineRegion;
    mutable QSize m_lineRegionSize;
    mutable double m_lineRegionWidth = -1;
};

} // namespace glow
