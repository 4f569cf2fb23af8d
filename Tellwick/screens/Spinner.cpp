#include "Tellwick/screens/Spinner.h"

#include "paint/Animation.h"
#include "paint/FrameTicker.h"

#include <QPainter>

#include <cmath>

namespace tellwick {

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_colour(255, 255, 255, 200)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void Spinner::paintArc(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // One turn a second; the arc spans three quarters of the circle.
    const double turn = std::fmod(paint::AnimationClock::now(), 1.0);
    const qreal width = std::max<qreal>(1.5, rect.width() / 8);
    QColor track = colour;
    track.setAlphaF(colour.alphaF() * 0.25f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int(-turn * 360 * 16), 270 * 16);
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintArc(painter, rect(), m_colour);
    paint::FrameTicker::shared().requestFrame(this);
}

} // namespace tellwick
