#pragma once

#include <QWidget>

namespace tellwick {

// A thin strip along an edge or a corner of the borderless window: it shows
// the resize cursor and hands a press to the window manager to resize.
class EdgeGrip : public QWidget {
    Q_OBJECT
public:
    EdgeGrip(Qt::Edges edges, QWidget* window);

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Qt::Edges m_edges;
};

} // namespace tellwick
