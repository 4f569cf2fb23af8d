#include "Tellwick/screens/SymbolView.h"

#include "paint/Brand.h"
#include "paint/Icons.h"

#include <QPainter>

#include <cmath>

namespace tellwick {

SymbolView::SymbolView(const QString& symbol, qreal size, BrushMaker brush, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_brush(std::move(brush))
{
    const int side = int(std::ceil(size * 1.2));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

SymbolView::BrushMaker SymbolView::solid(const QColor& colour)
{
    return [colour](const QRectF&) { return QBrush(colour); };
}

SymbolView::BrushMaker SymbolView::signal()
{
    return [](const QRectF& bounds) { return QBrush(Brand::signal(bounds)); };
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph = QRectF(rect()).adjusted(m_size * 0.1, m_size * 0.1, -m_size * 0.1, -m_size * 0.1);
    paint::drawIcon(painter, rect(), m_symbol, m_size, m_brush(glyph));
}

} // namespace tellwick
