#pragma once

#include <QWidget>

class QPainter;

namespace tellwick {

// The product's name as a mark: "Tell" in frost, medium, then "wick" in bold,
// the cyan-to-mint signal sweeping across "wick" alone.
class Wordmark : public QWidget {
    Q_OBJECT
public:
    explicit Wordmark(qreal size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the mark with its left end on the baseline point given.
    static void paint(QPainter& painter, const QPointF& baselineStart, qreal size);
    static QSizeF measure(qreal size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

} // namespace tellwick
