#pragma once

#include <QWidget>

#include <functional>

namespace glow {

// One piece of the glow in a window of its own: one of its two strokes over
// one strip along a screen's edge. It draws what it is given, at the
// stroke's full strength; the window's opacity sets how strong it shows.
class EdgeGlowView : public QWidget {
    Q_OBJECT

public:
    // Paints the stroke in screen coordinates; the view shows `piece` of it.
    using Stroke = std::function<void(QPainter&)>;
    EdgeGlowView(Stroke stroke, const QRect& piece);

    QRect piece() const { return m_piece; }
    void setPiece(const QRect& piece);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Stroke m_stroke;
    QRect m_piece;
};

} // namespace glow
