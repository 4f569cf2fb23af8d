#include "Tellwick/spend/ClaudeMascot.h"

#include "paint/Brand.h"
#include "paint/FrameTicker.h"
#include "paint/GaussianBlur.h"
#include "paint/Shapes.h"

#include <QEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace tellwick {

namespace {

struct Block {
    qreal x, y, width, height, radius;
};

constexpr Block kBlocks[] = {
    { 46, 4, 28, 16, 5 },    // bump on top
    { 0, 34, 16, 22, 5 },    // left arm
    { 104, 34, 16, 22, 5 },  // right arm
    { 14, 76, 16, 22, 5 },   // legs
    { 40, 76, 16, 22, 5 },
    { 66, 76, 16, 22, 5 },
    { 92, 76, 16, 22, 5 },
    { 8, 16, 104, 64, 16 },  // body
};

} // namespace

ClaudeMascot::ClaudeMascot(QWidget* overlayParent)
    : QWidget(overlayParent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Claude Code activity"));
    m_nextMove.setSingleShot(true);
    m_nextMove.setTimerType(Qt::PreciseTimer);
    connect(&m_nextMove, &QTimer::timeout, this, &ClaudeMascot::moveDue);
}

QSizeF ClaudeMascot::frameSize(qreal size)
{
    return { size, size * kDesignHeight / kDesignWidth };
}

QPainterPath ClaudeMascot::bodyPath(qreal size)
{
    const qreal s = size / kDesignWidth;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Block& block : kBlocks)
        path.addPath(paint::continuousRoundedRect(QRectF(block.x * s, block.y * s, block.width * s, block.height * s),
                                                  block.radius * s));
    return path;
}

void ClaudeMascot::paintFigure(QPainter& painter, const QPointF& topLeft, qreal size)
{
    const qreal s = size / kDesignWidth;
    painter.save();
    painter.translate(topLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body = bodyPath(size).simplified();
    painter.fillPath(body, Brand::clay());
    QPen eye(Qt::black, 7.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    eye.setMiterLimit(10);
    painter.setPen(eye);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({ QPointF(33 * s, 35 * s), QPointF(49 * s, 47 * s), QPointF(33 * s, 59 * s) }));
    painter.drawPolyline(QPolygonF({ QPointF(87 * s, 35 * s), QPointF(71 * s, 47 * s), QPointF(87 * s, 59 * s) }));
    painter.restore();
}

qreal ClaudeMascot::margin() const
{
    // The glow spreads about three standard deviations (half its radius each).
    return std::ceil(1.5 * glowRadius(true) + kRise * m_size) + 2;
}

void ClaudeMascot::setMascotSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    followSlot();
    update();
}

void ClaudeMascot::setActive(bool active)
{
    if (active == m_active)
        return;
    const double now = paint::AnimationClock::now();
    if (m_shown) {
        if (active) {
            m_bobSince = now;
        } else {
            m_settle.set(rise(now));
            m_settle.animateTo(0, kSettleSeconds, paint::Easing::EaseOut);
        }
    }
    m_active = active;
    update();
    frame();
}

void ClaudeMascot::showEvent(QShowEvent*)
{
    if (m_shown)
        return;
    m_shown = true;
    m_bobSince = paint::AnimationClock::now();
    m_settle.set(0);
    frame();
}

double ClaudeMascot::rise(double now) const
{
    const double full = kRise * m_size;
    if (!m_shown)
        return 0;
    if (!m_active)
        return m_settle.value(now);
    if (paint::AnimationClock::instant())
        return full;
    // Up in 0.62 s, down in 0.62 s, easing in and out each way.
    const double phase = std::max(0.0, now - m_bobSince) / kBobSeconds;
    const double whole = std::floor(phase);
    const double part = phase - whole;
    const double progress = std::fmod(whole, 2.0) == 0 ? part : 1 - part;
    return full * paint::ease(paint::Easing::EaseInOut, progress);
}

const QImage& ClaudeMascot::picture(qreal dpr)
{
    // One picture per state, both kept: agents start and stop working every
    // few seconds, and each change would otherwise blur the glow again.
    QImage& picture = m_pictures[m_active ? 1 : 0];
    if (!qFuzzyCompare(m_pictureSize, m_size) || !qFuzzyCompare(m_pictureDpr, dpr)) {
        m_pictures = {};
        m_pictureSize = m_size;
        m_pictureDpr = dpr;
    }
    if (!picture.isNull())
        return picture;
    // The glow is the figure's shape blurred and tinted clay, made once per
    // size and state, never per frame.
    const qreal pad = margin();
    const QSizeF frame = frameSize(m_size);
    const QSize pixels = (QSizeF(frame.width() + 2 * pad, frame.height() + 2 * pad) * dpr).toSize();
    QImage glow(pixels, QImage::Format_ARGB32_Premultiplied);
    glow.setDevicePixelRatio(dpr);
    glow.fill(Qt::transparent);
    {
        QPainter p(&glow);
        paintFigure(p, QPointF(pad, pad), m_size);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(pixels) / dpr), Brand::clay());
    }
    paint::gaussianBlur(glow, glowRadius(m_active) / 2 * dpr);

    picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setOpacity(glowOpacity(m_active));
    p.drawImage(QPointF(0, 0), glow);
    p.setOpacity(1);
    paintFigure(p, QPointF(pad, pad), m_size);
    return picture;
}

qreal ClaudeMascot::pixelLift(double now) const
{
    // The picture lands on whole device pixels; so does the lift.
    const qreal dpr = devicePixelRatioF();
    return std::round(rise(now) * dpr) / dpr;
}

void ClaudeMascot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_paintedLift = pixelLift(paint::AnimationClock::now());
    painter.drawImage(QPointF(0, -m_paintedLift), picture(devicePixelRatioF()));
}

bool ClaudeMascot::moving(double now) const
{
    return m_shown && (m_active ? !paint::AnimationClock::instant() : m_settle.running(now));
}

double ClaudeMascot::nextMoveAfter(double now) const
{
    // The figure moves a few points over 0.62 s, one device pixel at a time:
    // step ahead until the drawn lift changes, then narrow the moment down.
    // The steps are far shorter than the time the ease takes per pixel.
    constexpr double kStep = 0.004;
    const double end = m_active ? now + 2 * kBobSeconds : m_settle.start + m_settle.duration;
    const qreal from = pixelLift(now);
    double before = now;
    for (double at = now + kStep; at < end + kStep; at += kStep) {
        const double probe = std::min(at, end);
        if (!qFuzzyCompare(pixelLift(probe) + 1, from + 1)) {
            double after = probe;
            while (after - before > 0.001) {
                const double middle = (before + after) / 2;
                (qFuzzyCompare(pixelLift(middle) + 1, from + 1) ? before : after) = middle;
            }
            return after;
        }
        before = probe;
    }
    return end;
}

void ClaudeMascot::frame()
{
    const double now = paint::AnimationClock::now();
    if (!qFuzzyCompare(pixelLift(now) + 1, m_paintedLift + 1))
        update();
    m_nextMove.stop();
    if (!isVisible() || !moving(now))
        return;
    // Most animation frames would draw the figure on the same pixels, so
    // instead of a frame every 16 ms it sleeps until the moment it moves.
    const double wait = nextMoveAfter(now) - now;
    m_nextMove.start(int(std::ceil(std::max(0.0, wait) * 1000)));
}

void ClaudeMascot::moveDue()
{
    // While something else animates (a card of the clock flips) the move
    // joins its next frame, and the window is drawn once for both. A window
    // that is not on screen (minimised) draws nothing: the frame ticker
    // holds the request until it shows again.
    const QWindow* shown = window()->windowHandle();
    if (paint::FrameTicker::shared().running() || (shown && !shown->isExposed())) {
        paint::FrameTicker::shared().requestCallback(this, [this] { frame(); });
        return;
    }
    frame();
}

void ClaudeMascot::trackSlot(QWidget* slot)
{
    m_slot = slot;
    for (QWidget* w = slot; w && w != parentWidget(); w = w->parentWidget())
        w->installEventFilter(this);
    followSlot();
}

bool ClaudeMascot::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        followSlot();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ClaudeMascot::followSlot()
{
    if (!m_slot || !parentWidget())
        return;
    const qreal pad = margin();
    const QSizeF frame = frameSize(m_size);
    const QPoint origin = m_slot->mapTo(parentWidget(), QPoint(0, 0));
    // Centred on the slot, whatever rounding its size took.
    const QPointF centre = QRectF(origin, m_slot->size()).center();
    setGeometry(QRectF(centre.x() - frame.width() / 2 - pad, centre.y() - frame.height() / 2 - pad,
                       frame.width() + 2 * pad, frame.height() + 2 * pad)
                    .toAlignedRect());
    setVisible(m_slot->isVisibleTo(parentWidget()));
    raise();
}

} // namespace tellwick
