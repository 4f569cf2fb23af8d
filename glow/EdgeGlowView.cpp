#include "glow/EdgeGlowView.h"

#include <QPaintEvent>
#include <QPainter>

namespace glow {

EdgeGlowView::EdgeGlowView(Stroke stroke, const QRect& piece)
    : m_stroke(std::move(stroke))
    , m_piece(piece)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void EdgeGlowView::setPiece(const QRect& piece)
{
    m_piece = piece;
    update();
}

void EdgeGlowView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // The same pixels as the whole screen's view has there: the stroke is
    // only moved by whole points.
    painter.translate(-m_piece.topLeft());
    m_stroke(painter);
}

} // namespace glow
