#pragma once

#include <QColor>
#include <QWidget>

namespace tellwick {

// A small indeterminate progress indicator: a turning arc.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 14, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QSize sizeHint() const override { return { m_diameter, m_diameter }; }

    // Draws the arc at the animation clock's time; shared with buttons that
    // paint a spinner themselves.
    static void paintArc(QPainter& painter, const QRectF& rect, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QColor m_colour;
};

} // namespace tellwick
