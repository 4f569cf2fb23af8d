#include "glow/ChipButton.h"

#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace glow {

ChipButton::ChipButton(const QString& text, Style style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the panels never take the keyboard
    setAttribute(Qt::WA_NoSystemBackground);
}

void ChipButton::setStyle(const Style& style)
{
    m_style = style;
    updateGeometry();
    update();
}

void ChipButton::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSizeF ChipButton::chipSize() const
{
    const QFontMetricsF metrics(m_style.font);
    return { metrics.horizontalAdvance(text()) + 2 * m_style.marginX, metrics.height() + 2 * m_style.marginY };
}

QSize ChipButton::sizeHint() const
{
    const QSizeF chip = chipSize();
    return { int(std::ceil(chip.width())), int(std::ceil(chip.height())) };
}

void ChipButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChipButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF chip(QPointF(0, 0), chipSize());
    QColor fill = m_style.fill;
    if (isDown())
        fill = fill.darker(115);
    else if (m_hovered)
        fill = fill.lighter(112);
    painter.fillPath(paint::capsule(chip), fill);
    painter.setFont(m_style.font);
    painter.setPen(m_style.text);
    painter.drawText(chip, Qt::AlignCenter, text());
}

} // namespace glow
