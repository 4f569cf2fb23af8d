#include "glow/ScreenEdgeGlow.h"

#include "paint/FrameTicker.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace glow {

namespace {

// The breath is slow (3.2 s); 30 frames a second draw it as smoothly as 60.
constexpr double kBreathFrameSeconds = 1.0 / 30;

} // namespace

ScreenEdgeGlow::ScreenEdgeGlow(Poller* poller, double topInset, double sideInset, double radius,
                               std::optional<QRectF> notch, QWidget* parent)
    : QWidget(parent)
    , m_topInset(topInset)
    , m_sideInset(sideInset)
    , m_radius(radius)
    , m_notch(notch)
    , m_animation(poller)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&m_animation, &GlowAnimation::changed, this, qOverload<>(&QWidget::update));
}

ScreenEdgeShape ScreenEdgeGlow::shape() const
{
    return { m_topInset, m_sideInset, m_radius, m_notch, m_animation.tunables().notchRadius };
}

void ScreenEdgeGlow::setOpaqueFallback(bool on)
{
    m_opaqueFallback = on;
    setAttribute(Qt::WA_NoSystemBackground, !on);
    update();
}

QRegion ScreenEdgeGlow::lineRegion() const
{
    // The lit line, at least 2 wide.
    const double lineWidth
        = std::max(BloomStrips::drawableWidth(m_animation.tunables().coreWidth, QSizeF(size())), 2.0);
    if (m_lineRegionSize == size() && m_lineRegionWidth == lineWidth)
        return m_lineRegion;
    m_lineRegionSize = size();
    m_lineRegionWidth = lineWidth;
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    const QPainterPath outline = shape().path(QRectF(rect()));
    m_lineRegion = QRegion();
    // An outline thousands of screens away (absurd insets) shows nothing,
    // and regions of such coordinates overflow.
    const double far = 16.0 * std::max(width(), height());
    if (outline.isEmpty() || !QRectF(rect()).adjusted(-far, -far, far, far).contains(outline.boundingRect()))
        return m_lineRegion;
    const QPainterPath ring = stroker.createStroke(outline);
    // The stroke is two rings, outer and inner; what lies between them is the line.
    for (const QPolygonF& polygon : ring.toFillPolygons())
        m_lineRegion ^= QRegion(polygon.toPolygon(), Qt::OddEvenFill);
    return m_lineRegion;
}

const QRegion& ScreenEdgeGlow::band()
{
    prepareLayers();
    return m_layers.bloomBand();
}

void ScreenEdgeGlow::prepareLayers()
{
    m_layers.prepare(shape(), size(), devicePixelRatioF(), m_animation.tunables());
}

void ScreenEdgeGlow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation.startBreathing(paint::AnimationClock::now());
}

void ScreenEdgeGlow::paintGlow(QPainter& painter, double now)
{
    const GlowFrame frame = m_animation.frame(now);

    if (m_opaqueFallback) {
        // The window is cut down to the line itself: filling it gives a
        // crisp line with no dark fringe, breathing in brightness.
        const QColor colour = frame.colour();
        const double brightness = 0.6 + 0.4 * std::clamp(frame.look.coreOpacity, 0.0, 1.0);
        painter.setClipRegion(lineRegion(), Qt::IntersectClip);
        painter.fillRect(rect(), QColor::fromRgbF(float(colour.redF() * brightness), float(colour.greenF() * brightness),
                                                  float(colour.blueF() * brightness)));
        return;
    }

    prepareLayers();
    m_layers.paintBloom(painter, frame, frame.look.bloomOpacity);
    m_layers.paintCore(painter, frame, frame.look.coreOpacity);
}

ScreenEdgeGlow::FrameKey ScreenEdgeGlow::frameKey(double now) const
{
    const GlowFrame frame = m_animation.frame(now);
    const auto step = [](double value, double steps) { return std::isfinite(value) ? int(std::lround(value * steps)) : -2; };
    return { step(frame.look.bloomOpacity, 255), step(frame.look.coreOpacity, 255), step(frame.look.coreWidth, 8),
             frame.colour().rgb() };
}

void ScreenEdgeGlow::nextFrame()
{
    const double now = paint::AnimationClock::now();
    if (!m_animation.animating(now))
        return;
    // While only breathing: at most 30 frames a second, and none that would
    // look like the last.
    if (!m_animation.changing(now) && (now - m_paintedAt < kBreathFrameSeconds || frameKey(now) == m_painted)) {
        paint::FrameTicker::shared().requestCallback(this, [this] { nextFrame(); });
        return;
    }
    update(m_opaqueFallback ? lineRegion() : band());
}

void ScreenEdgeGlow::paintEvent(QPaintEvent* event)
{
    const double now = paint::AnimationClock::now();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    paintGlow(painter, now);
    m_painted = frameKey(now);
    m_paintedAt = now;
    if (m_animation.animating(now) && !paint::AnimationClock::instant())
        paint::FrameTicker::shared().requestCallback(this, [this] { nextFrame(); });
}

} // namespace glow
