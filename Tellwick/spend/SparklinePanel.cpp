#include "Tellwick/spend/SparklinePanel.h"

#include "paint/Brand.h"
#include "paint/Shapes.h"

#include <QPainter>

#include <algorithm>

namespace tellwick {

SparklinePanel::SparklinePanel(QWidget* parent)
    : PanelCard(QStringLiteral("DAILY SPEND · THIS MONTH"), parent)
{
}

QList<double> SparklinePanel::dayValues(const std::optional<SpendSnapshot>& snapshot)
{
    QList<double> values;
    if (!snapshot)
        return values;
    // The map keeps its keys in plain text order, which is day order.
    for (auto it = snapshot->historyDay.begin(); it != snapshot->historyDay.end(); ++it) {
        if (it.key().startsWith(snapshot->monthKey))
            values.append(it.value());
    }
    return values;
}

QList<QRectF> SparklinePanel::bars(const QList<double>& values, const QRectF& body)
{
    QList<QRectF> result;
    if (values.isEmpty())
        return result;
    const double largest = *std::max_element(values.begin(), values.end());
    const double scale = std::max(largest, 0.0001);
    const qsizetype n = values.size();
    const double spacing = std::max(body.width() / double(n) * 0.25, 1.0);
    const double width = std::max(0.0, (body.width() - double(n - 1) * spacing) / double(n));
    for (qsizetype i = 0; i < n; ++i) {
        const double ratio = values[i] > 0 ? values[i] / scale : 0;
        const double height = std::clamp(ratio * body.height(), 2.0, std::max(2.0, body.height()));
        result.append(QRectF(body.left() + double(i) * (width + spacing), body.bottom() - height, width, height));
    }
    return result;
}

void SparklinePanel::paintBody(QPainter& painter, const QRectF& body)
{
    const QList<double> values = dayValues(snapshot());
    if (values.isEmpty()) {
        paintWaiting(painter, body, Qt::AlignBottom);
        return;
    }
    for (const QRectF& bar : bars(values, body))
        painter.fillPath(paint::continuousRoundedRect(bar, 2), Brand::withAlpha(Brand::clay(), 0.85));
}

bool SparklinePanel::drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const
{
    return dayValues(a) == dayValues(b);
}

} // namespace tellwick
