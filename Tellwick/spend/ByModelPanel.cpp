#include "Tellwick/spend/ByModelPanel.h"

#include "paint/Brand.h"
#include "Tellwick/spend/SpendFmt.h"
#include "paint/EqualDigits.h"
#include "paint/Fonts.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tellwick {

namespace {

constexpr qreal kRowHeight = 15;
constexpr qreal kTrackHeight = 7;

} // namespace

ByModelPanel::ByModelPanel(QWidget* parent)
    : PanelCard(QStringLiteral("SPEND BY MODEL"), parent)
{
}

QList<ByModelPanel::Row> ByModelPanel::rows(const std::optional<SpendSnapshot>& snapshot)
{
    QList<Row> rows;
    if (!snapshot)
        return rows;
    for (auto it = snapshot->byModel.begin(); it != snapshot->byModel.end(); ++it)
        rows.append({ it.key(), it.value().cost });
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.second > b.second; });
    if (rows.size() > kMaxRows)
        rows.resize(kMaxRows);
    return rows;
}

double ByModelPanel::scale(const QList<Row>& rows)
{
    return std::max(rows.isEmpty() ? 1.0 : rows.first().second, 0.0001);
}

double ByModelPanel::barWidth(double cost, double scale, double available)
{
    const double width = cost / scale * available;
    // NaN-safe: anything not a number larger than the minimum is the minimum.
    return width > kMinBar ? std::min(width, available) : kMinBar;
}

QRectF ByModelPanel::trackRect(const QRectF& body, int index)
{
    const qreal y = body.top() + index * (kRowHeight + kRowSpacing);
    const qreal left = body.left() + kNameBox + kGap;
    const qreal right = body.right() - kMoneyBox - kGap;
    return { left, y + (kRowHeight - kTrackHeight) / 2, std::max<qreal>(0, right - left), kTrackHeight };
}

void ByModelPanel::paintBody(QPainter& painter, const QRectF& body)
{
    const QList<Row> list = rows(snapshot());
    if (list.isEmpty()) {
        paintWaiting(painter, body, Qt::AlignTop);
        return;
    }
    const double top = scale(list);
    const QFont nameFont = paint::uiFont(12, paint::Medium);
    const QFont moneyFont = paint::uiFont(11.5, paint::Semibold);
    const QFontMetricsF nameMetrics(nameFont);
    for (int i = 0; i < list.size(); ++i) {
        const QRectF track = trackRect(body, i);
        const qreal rowTop = body.top() + i * (kRowHeight + kRowSpacing);
        const qreal baseline = rowTop + (kRowHeight - nameMetrics.height()) / 2 + nameMetrics.ascent();

        painter.setFont(nameFont);
        painter.setPen(Brand::grey(0.78));
        painter.drawText(QPointF(body.left(), baseline),
                         nameMetrics.elidedText(SpendFmt::modelName(list[i].first), Qt::ElideRight, kNameBox));

        painter.fillPath(paint::capsule(track), Brand::white(0.07));
        const double filled = barWidth(list[i].second, top, track.width());
        painter.fillPath(paint::capsule(QRectF(track.left(), track.top(), filled, track.height())), Brand::clay());

        const QString money = SpendFmt::money(list[i].second);
        const QFont fitted = paint::fitFont(money, moneyFont, kMoneyBox, 0.7);
        const QFontMetricsF moneyMetrics(fitted);
        painter.setPen(Brand::grey(0.85));
        paint::drawEqualDigits(painter,
                               QPointF(body.right() - paint::equalDigitsWidth(money, fitted),
                                       rowTop + (kRowHeight - moneyMetrics.height()) / 2 + moneyMetrics.ascent()),
                               money, fitted);
    }
}

bool ByModelPanel::drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const
{
    return rows(a) == rows(b);
}

} // namespace tellwick
