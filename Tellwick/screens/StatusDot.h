#pragma once

#include <QColor>
#include <QWidget>

namespace tellwick {

// A 9-point status dot, with a soft glow of its colour when lit.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget* parent = nullptr);

    void setState(const QColor& colour, const QColor& glow);
    const QColor& colour() const { return m_colour; }
    const QColor& glow() const { return m_glow; }

    // The dot is 9 points across; the glow (radius 6) spreads around it.
    static constexpr int kDot = 9;
    static constexpr int kGlow = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QColor m_glow;
};

} // namespace tellwick
