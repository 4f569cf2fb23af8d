#include "Tellwick/screens/EdgeGrip.h"

#include <QMouseEvent>
#include <QWindow>

namespace tellwick {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

EdgeGrip::EdgeGrip(Qt::Edges edges, QWidget* window)
    : QWidget(window)
    , m_edges(edges)
{
    setCursor(cursorFor(edges));
}

void EdgeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window()->windowHandle() && !window()->isMaximized())
        window()->windowHandle()->startSystemResize(m_edges);
}

} // namespace tellwick
