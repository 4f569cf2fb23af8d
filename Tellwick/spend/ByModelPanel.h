#pragma once

#include "Tellwick/spend/PanelCard.h"

#include <QList>
#include <QPair>

namespace tellwick {

// The five most expensive models, each with a bar in proportion to the top one.
class ByModelPanel : public PanelCard {
    Q_OBJECT
public:
    using Row = QPair<QString, double>;

    static constexpr int kMaxRows = 5;
    static constexpr qreal kNameBox = 66;
    static constexpr qreal kMoneyBox = 88;
    static constexpr qreal kGap = 10;
    static constexpr qreal kRowSpacing = 9;
    static constexpr qreal kMinBar = 4;

    explicit ByModelPanel(QWidget* parent = nullptr);

    // (model, cost) by cost, highest first, at most five.
    static QList<Row> rows(const std::optional<SpendSnapshot>& snapshot);
    // The first row's cost (1 without rows), at least 0.0001.
    static double scale(const QList<Row>& rows);
    // The filled part of a bar: in proportion to the scale, at least 4 wide.
    static double barWidth(double cost, double scale, double available);
    // Where row i's bar track lies for a body width.
    static QRectF trackRect(const QRectF& body, int index);

protected:
    void paintBody(QPainter& painter, const QRectF& body) override;
    bool drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const override;
};

} // namespace tellwick
