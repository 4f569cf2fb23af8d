#pragma once

#include <QWidget>

class QPainter;

namespace tellwick {

// Paints the translucent glass surface the console's cards sit on: a faint,
// lightened veil over the backdrop with a soft sheen towards the top. It has
// no stroke or shadow of its own, and the backdrop always shows through.
void paintGlass(QPainter& painter, const QRectF& rect, qreal radius);

// A container on glass. Give it a layout for its content.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(qreal radius, QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

} // namespace tellwick
