#include "Tellwick/screens/CapsuleButton.h"

#include "paint/Brand.h"
#include "Tellwick/screens/Spinner.h"
#include "paint/Fonts.h"
#include "paint/FrameTicker.h"
#include "paint/Icons.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace tellwick {

CapsuleButton::CapsuleButton(const QString& text, const Look& look, QWidget* parent)
    : KeyboardButton(parent)
    , m_look(look)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    syncAccessibleName();
}

void CapsuleButton::setLook(const Look& look)
{
    m_look = look;
    updateGeometry();
    update();
}

void CapsuleButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void CapsuleButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    updateGeometry();
    update();
}

CapsuleButton::Look CapsuleButton::primaryPill(qreal paddingH)
{
    Look look;
    look.fill = Fill::Signal;
    look.foreground = Brand::pillText();
    look.font = paint::uiFont(15, paint::Semibold);
    look.paddingH = paddingH;
    look.paddingV = 13;
    return look;
}

CapsuleButton::Look CapsuleButton::accentCapsule(qreal spacing, qreal paddingV)
{
    Look look;
    look.fill = Fill::Signal;
    look.foreground = Brand::pillText();
    look.font = paint::uiFont(14, paint::Semibold);
    look.symbolSize = 13;
    look.spacing = spacing;
    look.paddingV = paddingV;
    return look;
}

CapsuleButton::Look CapsuleButton::outlineCapsule(const QFont& font)
{
    Look look;
    look.outline = Brand::white(0.18);
    look.foreground = Brand::frost();
    look.font = font;
    return look;
}

QSizeF CapsuleButton::contentSize(const Look& look, const QString& symbol, const QString& text) const
{
    const QFontMetricsF metrics(look.font);
    qreal width = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    qreal height = metrics.height();
    const bool leading = m_busy || !symbol.isEmpty();
    if (leading) {
        const qreal side = m_busy ? 14 : look.symbolSize * 1.15;
        width += side + (text.isEmpty() ? 0 : look.spacing);
        height = std::max(height, side);
    }
    return { width, height };
}

QSize CapsuleButton::sizeHint() const
{
    const QSizeF content = contentSize(m_look, m_symbol, text());
    return { int(std::ceil(content.width() + 2 * m_look.paddingH)), int(std::ceil(content.height() + 2 * m_look.paddingV)) };
}

QPainterPath CapsuleButton::shape() const
{
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    return m_look.radius < 0 ? paint::capsule(area) : paint::continuousRoundedRect(area, m_look.radius);
}

qreal CapsuleButton::stateOpacity() const
{
    if (!isEnabled())
        return 0.55;
    return isDown() ? 0.78 : 1.0;
}

void CapsuleButton::paintBackground(QPainter& painter, const Look& look, qreal opacity) const
{
    const QPainterPath path = shape();
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    if (look.fill == Fill::Signal)
        painter.fillPath(path, Brand::signal(rect()));
    else if (look.fill == Fill::Colour)
        painter.fillPath(path, look.fillColour);
    if (look.outline.isValid())
        painter.strokePath(path, QPen(look.outline, 1));
    painter.restore();
}

void CapsuleButton::paintContent(QPainter& painter, const Look& look, const QString& symbol, const QString& text,
                                 qreal opacity) const
{
    const QSizeF content = contentSize(look, symbol, text);
    qreal x = (width() - content.width()) / 2;
    const qreal middle = height() / 2.0;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    if (m_busy) {
        Spinner::paintArc(painter, QRectF(x, middle - 7, 14, 14), look.foreground);
        paint::FrameTicker::shared().requestFrame(const_cast<CapsuleButton*>(this));
        x += 14 + (text.isEmpty() ? 0 : look.spacing);
    } else if (!symbol.isEmpty()) {
        const qreal side = look.symbolSize * 1.15;
        paint::drawIcon(painter, QRectF(x, middle - side / 2, side, side), symbol, look.symbolSize, look.foreground);
        x += side + (text.isEmpty() ? 0 : look.spacing);
    }
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(look.font);
        painter.setFont(look.font);
        painter.setPen(look.foreground);
        painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), text);
    }
    painter.restore();
}

void CapsuleButton::paintFocusRing(QPainter& painter) const
{
    if (!showsFocusRing())
        return;
    // Two rings: a light one on the edge, a dark one just inside it. One of
    // them stands out on any fill (the cyan-to-mint gradient, glass, none)
    // and on the dark backdrop around the button.
    const auto outline = [this](qreal inset) {
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        return m_look.radius < 0 ? paint::capsule(box) : paint::continuousRoundedRect(box, std::max<qreal>(0, m_look.radius - inset));
    };
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Brand::abyss(), 2));
    painter.drawPath(outline(3));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPath(outline(1));
    painter.restore();
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal opacity = stateOpacity();
    paintBackground(painter, m_look, opacity);
    paintContent(painter, m_look, m_symbol, text(), opacity);
    paintFocusRing(painter);
}

void CapsuleButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange)
        syncAccessibleName();
    QAbstractButton::changeEvent(event);
}

void CapsuleButton::syncAccessibleName()
{
    // Buttons with a word are named by it (and follow it when it changes);
    // a symbol-only button is named by its tooltip.
    setAccessibleName(text().isEmpty() ? toolTip() : QString());
}

} // namespace tellwick
