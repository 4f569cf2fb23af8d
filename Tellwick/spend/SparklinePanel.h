#pragma once

#include "Tellwick/spend/PanelCard.h"

#include <QList>
#include <QRectF>

namespace tellwick {

// This month's spend day by day, as bars along the bottom of the panel.
class SparklinePanel : public PanelCard {
    Q_OBJECT
public:
    explicit SparklinePanel(QWidget* parent = nullptr);

    // The amounts of this month's days, in day order (days missing from the
    // meter's map are simply absent).
    static QList<double> dayValues(const std::optional<SpendSnapshot>& snapshot);
    // Where each bar lies in a body: equal widths, a quarter of a column
    // between them (at least 1), heights in proportion to the largest value
    // (at least 2), standing on the bottom.
    static QList<QRectF> bars(const QList<double>& values, const QRectF& body);

protected:
    void paintBody(QPainter& painter, const QRectF& body) override;
    bool drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const override;
};

} // namespace tellwick
