/*
 * Shows four headline cells in a two-column grid. cells() formats a snapshot and the active flag
 * into label, value and colour. paintBody draws them, and drawsTheSame compares the formatted
 * cells, so PanelCard repaints only when what is shown changes.
 */
#include "Tellwick/spend/OverviewPanel.h"

#include "paint/Brand.h"
#include "Tellwick/spend/SpendFmt.h"
#include "paint/EqualDigits.h"
#include "paint/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tellwick {

namespace {

// Space between a label and its value, and below each cell, in points.
constexpr qreal kLabelGap = 4;
constexpr qreal kCellBottom = 10;

} // namespace

OverviewPanel::OverviewPanel(QWidget* parent)
    : PanelCard(QStringLiteral("OVERVIEW"), parent)
{
}

void OverviewPanel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

bool OverviewPanel::drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const
{
    // Snapshots that differ only in fields these cells do not show compare equal, so no repaint
    // follows.
    return cells(a, m_active) == cells(b, m_active);
}

QList<OverviewPanel::Cell> OverviewPanel::cells(const std::optional<SpendSnapshot>& snap, bool active)
{
    // Without a snapshot, a default SpendSnapshot's values are formatted.
    const SpendSnapshot empty;
    const SpendSnapshot& s = snap ? *snap : empty;
    return {
        { QStringLiteral("TOTAL SPEND"), SpendFmt::money(s.total), Brand::cyan() },
        { QStringLiteral("TODAY"), SpendFmt::money(s.today), Brand::paper() },
        { QStringLiteral("LIVE RATE"), active ? SpendFmt::rate(s.live.ratePerMin) + QStringLiteral("/min") : QStringLiteral("idle"),
          active ? Brand::clay() : Brand::slate() },
        { QStringLiteral("TURNS TRACKED"), SpendFmt::count(s.turns), Brand::paper() },
    };
}

void OverviewPanel::paintBody(QPainter& painter, const QRectF& body)
{
    const QFont labelFont = paint::uiFont(11, paint::Medium);
    const QFontMetricsF labelMetrics(labelFont);
    const QFont valueFont = paint::uiFont(22, paint::Bold);
    const qreal valueHeight = QFontMetricsF(valueFont).height();
    // Each row holds one label line, the gap, one full-size value line and the bottom space.
    const qreal rowHeight = labelMetrics.height() + kLabelGap + valueHeight + kCellBottom;
    const qreal cellWidth = body.width() / 2;
    const QList<Cell> all = cells();
    for (int i = 0; i < all.size(); ++i) {
        const Cell& cell = all[i];
        // i % 2 picks the column and i / 2 the row: cell 2, LIVE RATE, lands in column 0 of row 1.
        const QPointF origin(body.left() + (i % 2) * cellWidth, body.top() + (i / 2) * rowHeight);
        painter.setFont(labelFont);
        painter.setPen(Brand::grey(0.45));
        painter.drawText(QPointF(origin.x(), origin.y() + labelMetrics.ascent()), cell.label);
        // One line, shrinking down to 0.6 of its size rather than being cut.
        const QFont fitted = paint::fitFont(cell.value, valueFont, cellWidth - 8, 0.6);
        const QFontMetricsF fittedMetrics(fitted);
        painter.setPen(cell.colour);
        // A shrunken font is centred vertically within the full-size value line, then placed on
        // its own ascent.
        paint::drawEqualDigits(painter,
                               QPointF(origin.x(), origin.y() + labelMetrics.height() + kLabelGap
                                           + (valueHeight - fittedMetrics.height()) / 2 + fittedMetrics.ascent()),
                               cell.value, fitted);
    }
}

} // namespace tellwick
