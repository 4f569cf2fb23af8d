#include "Tellwick/screens/FloorIcon.h"

#include "paint/Brand.h"
#include "paint/Animation.h"
#include "paint/FrameTicker.h"
#include "paint/Icons.h"

#include <QPainter>

#include <cmath>

namespace tellwick {

FloorIcon::FloorIcon(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(44, 44);
}

void FloorIcon::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    update();
}

QString FloorIcon::symbol() const
{
    return m_speaking ? QStringLiteral("waveform") : QStringLiteral("dot.radiowaves.left.and.right");
}

void FloorIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.18);
    painter.setBrush(Brand::signal(rect()));
    painter.drawEllipse(rect());
    painter.setOpacity(1);

    const QRectF glyph = QRectF(rect()).adjusted(10, 10, -10, -10);
    if (!m_speaking) {
        paint::drawIcon(painter, rect(), symbol(), 20, Brand::signal(glyph));
        return;
    }
    // The wave's bars light up one after another, left to right, again and
    // again: the whole glyph dimmed, and a bright band sweeping across it.
    const double phase = std::fmod(paint::AnimationClock::now(), 1.2) / 1.2;
    painter.setOpacity(0.4);
    paint::drawIcon(painter, rect(), symbol(), 20, Brand::signal(glyph));
    painter.setOpacity(1);
    const qreal bandWidth = glyph.width() * 0.45;
    const qreal x = glyph.left() - bandWidth + phase * (glyph.width() + bandWidth);
    painter.setClipRect(QRectF(x, 0, bandWidth, height()));
    paint::drawIcon(painter, rect(), symbol(), 20, Brand::signal(glyph));
    paint::FrameTicker::shared().requestFrame(this);
}

} // namespace tellwick
