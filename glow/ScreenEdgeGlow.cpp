#include "glow/ScreenEdgeGlow.h"

#include "glow/Poller.h"

#include "paint/FrameTicker.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace glow {

namespace {

constexpr double kChangeSeconds = 0.25;
// The breath is slow (3.2 s); 30 frames a second draw it as smoothly as 60.
constexpr double kBreathFrameSeconds = 1.0 / 30;

QColor mixColours(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())));
}

QPen corePen(const QColor& colour, double width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

ScreenEdgeGlow::ScreenEdgeGlow(Poller* poller, double topInset, double sideInset, double radius,
                               std::optional<QRectF> notch, QWidget* parent)
    : QWidget(parent)
    , m_poller(poller)
    , m_topInset(topInset)
    , m_sideInset(sideInset)
    , m_radius(radius)
    , m_notch(notch)
    , m_tunables(GlowTunables::fromEnvironment())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_state = poller ? poller->state() : VState::idle;
    m_lit.set(m_state == VState::idle ? 0 : 1);
    m_change.set(1);
    m_fromColour = m_toColour = stateColour(m_state);
    if (poller)
        connect(poller, &Poller::stateChanged, this, &ScreenEdgeGlow::onStateChanged);
}

ScreenEdgeShape ScreenEdgeGlow::shape() const
{
    return { m_topInset, m_sideInset, m_radius, m_notch, m_tunables.notchRadius };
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
    const double lineWidth = std::max(BloomStrips::drawableWidth(m_tunables.coreWidth, QSizeF(size())), 2.0);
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
    prepareBloom();
    return m_bloom.band();
}

void ScreenEdgeGlow::prepareBloom()
{
    BloomStrips::Inputs inputs;
    inputs.shape = shape();
    inputs.size = size();
    inputs.pixelRatio = devicePixelRatioF();
    inputs.bloomWidth = m_tunables.bloomWidth;
    inputs.blur = m_tunables.blur;
    inputs.coreWidth = std::max(m_tunables.coreWidth, 2.0);
    m_bloom.prepare(inputs);
}

void ScreenEdgeGlow::onStateChanged(VState state)
{
    if (state == m_state)
        return;
    const double now = paint::AnimationClock::now();
    // The content is built anew: the tunables read then take effect now.
    m_tunables = GlowTunables::fromEnvironment();
    m_fromColour = mixColours(m_fromColour, m_toColour, m_change.value(now));
    m_toColour = stateColour(state);
    m_change.set(0);
    m_change.animateTo(1, kChangeSeconds, paint::Easing::EaseInOut);
    m_lit.animateTo(state == VState::idle ? 0 : 1, kChangeSeconds, paint::Easing::EaseInOut);
    m_state = state;
    update();
}

void ScreenEdgeGlow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_pulse) {
        m_pulse = true;
        m_breathStart = paint::AnimationClock::now();
    }
}

bool ScreenEdgeGlow::animating(double now) const
{
    return m_change.running(now) || m_lit.running(now) || (m_pulse && m_lit.value(now) > 0);
}

void ScreenEdgeGlow::paintGlow(QPainter& painter, double now)
{
    const double change = m_change.value(now);
    const double breath = m_pulse && !paint::AnimationClock::instant() ? breathAt(now - m_breathStart) : 0;
    const GlowLook look = glowLook(m_lit.value(now), breath, m_tunables);
    const QColor colour = mixColours(m_fromColour, m_toColour, change);

    if (m_opaqueFallback) {
        // The window is cut down to the line itself: filling it gives a
        // crisp line with no dark fringe, breathing in brightness.
        const double brightness = 0.6 + 0.4 * std::clamp(look.coreOpacity, 0.0, 1.0);
        painter.setClipRegion(lineRegion(), Qt::IntersectClip);
        painter.fillRect(rect(), QColor::fromRgbF(float(colour.redF() * brightness), float(colour.greenF() * brightness),
                                                  float(colour.blueF() * brightness)));
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing);
    prepareBloom();
    // Two colours in passing add up: each cached tint at its share of the
    // opacity, the second added on top, gives exactly the mixed colour.
    if (change < 1) {
        m_bloom.draw(painter, m_fromColour, look.bloomOpacity * (1 - change));
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        m_bloom.draw(painter, m_toColour, look.bloomOpacity * change);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        m_bloom.draw(painter, m_toColour, look.bloomOpacity);
    }
    const double coreWidth = BloomStrips::drawableWidth(look.coreWidth, QSizeF(size()));
    if (coreWidth > 0) {
        const QPainterPath outline = shape().path(QRectF(rect()));
        QColor core = colour;
        core.setAlphaF(float(std::clamp(look.coreOpacity, 0.0, 1.0)));
        painter.strokePath(outline, corePen(core, coreWidth));
    }
}

ScreenEdgeGlow::FrameKey ScreenEdgeGlow::frameKey(double now) const
{
    const double breath = m_pulse ? breathAt(now - m_breathStart) : 0;
    const GlowLook look = glowLook(m_lit.value(now), breath, m_tunables);
    const auto step = [](double value, double steps) { return std::isfinite(value) ? int(std::lround(value * steps)) : -2; };
    return { step(look.bloomOpacity, 255), step(look.coreOpacity, 255), step(look.coreWidth, 8),
             mixColours(m_fromColour, m_toColour, m_change.value(now)).rgb() };
}

void ScreenEdgeGlow::nextFrame()
{
    const double now = paint::AnimationClock::now();
    if (!animating(now))
        return;
    const bool changing = m_change.running(now) || m_lit.running(now);
    // While only breathing: at most 30 frames a second, and none that would
    // look like the last.
    if (!changing && (now - m_paintedAt < kBreathFrameSeconds || frameKey(now) == m_painted)) {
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
    if (animating(now) && !paint::AnimationClock::instant())
        paint::FrameTicker::shared().requestCallback(this, [this] { nextFrame(); });
}

} // namespace glow
