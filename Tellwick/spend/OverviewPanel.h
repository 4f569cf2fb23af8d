#pragma once

#include "Tellwick/spend/PanelCard.h"

namespace tellwick {

// The headline numbers: total spend, today, the live rate and the turns.
class OverviewPanel : public PanelCard {
    Q_OBJECT
public:
    struct Cell {
        QString label;
        QString value;
        QColor colour;
        bool operator==(const Cell&) const = default;
    };

    explicit OverviewPanel(QWidget* parent = nullptr);

    void setActive(bool active);
    // The four cells, row by row, for a snapshot (missing values count as 0).
    static QList<Cell> cells(const std::optional<SpendSnapshot>& snapshot, bool active);
    QList<Cell> cells() const { return cells(snapshot(), m_active); }

protected:
    void paintBody(QPainter& painter, const QRectF& body) override;
    bool drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const override;

private:
    bool m_active = false;
};

} // namespace tellwick
