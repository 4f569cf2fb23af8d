#include "Tellwick/screens/FieldBackground.h"

#include "paint/Brand.h"
#include "paint/Animation.h"
#include "platform/StartupTrace.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tellwick {

namespace {

bool blurEveryRedraw = false;

} // namespace

void FieldBackground::setBlurEveryRedraw(bool blur)
{
    blurEveryRedraw = blur;
}

FieldBackground::FieldBackground(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Checked ten times a second; most checks find too little movement to draw.
    m_drift.setInterval(100);
    connect(&m_drift, &QTimer::timeout, this, &FieldBackground::checkDrift);
}

double FieldBackground::progressAt(double seconds)
{
    if (seconds <= 0)
        return 0;
    const double phase = std::fmod(seconds, 2 * kHalfCycle) / kHalfCycle;
    return paint::ease(paint::Easing::EaseInOut, phase <= 1 ? phase : 2 - phase);
}

double FieldBackground::progress() const
{
    if (m_appearedAt < 0)
        return 0;
    return progressAt(paint::AnimationClock::now() - m_appearedAt);
}

void FieldBackground::setCovered(bool covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    // Qt paints every widget under a dirty area whose own widget is not
    // marked opaque, however deep an opaque screen inside it lies: a covered
    // backdrop that stayed visible was drawn, scaled up, under every frame of
    // the screen above it. Hidden it costs nothing, and the drift stops with
    // it (hideEvent); shown again it draws itself whole at the current drift.
    setVisible(!covered);
}

void FieldBackground::showEvent(QShowEvent*)
{
    if (m_appearedAt < 0)
        m_appearedAt = paint::AnimationClock::now();
    if (!m_covered)
        m_drift.start();
}

void FieldBackground::hideEvent(QHideEvent*)
{
    m_drift.stop();
}

void FieldBackground::checkDrift()
{
    // Blob centres travel 8 % of the height (two of them) or width (one).
    const double travel = 0.08 * std::max(width(), height());
    if (travel <= 0 || std::fabs(progress() - m_renderedT) * travel >= kRedrawDistance)
        update();
}

void FieldBackground::paintEvent(QPaintEvent* event)
{
    // A full repaint picks up the drift; a partial one (a button, a spinner)
    // reuses the last picture so the field stays one piece.
    const double t = progress();
    const bool whole = event->rect().contains(rect());
    if (blurEveryRedraw) {
        QPainter painter(this);
        painter.drawImage(0, 0, renderBackdropByBlurring(size(), t));
        platform::traceStartup("first-frame");
        return;
    }
    if (size() != m_renderedSize || m_renderedT < 0 || (whole && t != m_renderedT)) {
        m_renderer.render(size(), t);
        m_renderedT = t;
        m_renderedSize = size();
    }
    QPainter painter(this);
    m_renderer.draw(painter, rect());
    platform::traceStartup("first-frame");
}

} // namespace tellwick
