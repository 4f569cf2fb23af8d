/*
 * Base card of the spend panels. It paints a rounded translucent fill, a thin border and the
 * title, then calls the subclass's paintBody in the area below the title, clipped inside the
 * border. setSnapshot stores the snapshot and repaints only when drawsTheSame reports a visible
 * difference.
 */
#include "Tellwick/spend/PanelCard.h"

#include "paint/Brand.h"
#include "paint/Fonts.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tellwick {

const QString PanelCard::kWaiting = QStringLiteral("Waiting for the meter…");

namespace {

QFont titleFont()
{
    QFont font = paint::uiFont(12, paint::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

} // namespace

PanelCard::PanelCard(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(title);
}

void PanelCard::setSnapshot(const std::optional<SpendSnapshot>& snapshot)
{
    // Compared before the store, as the old snapshot is needed.
    const bool same = drawsTheSame(m_snapshot, snapshot);
    m_snapshot = snapshot;
    if (!same)
        update();
}

QRectF PanelCard::bodyRect() const
{
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    // Inset on all four sides; the body then starts below the title's line height plus kSpacing.
    const QRectF inner = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    return inner.adjusted(0, titleHeight + kSpacing, 0, 0);
}

void PanelCard::paintWaiting(QPainter& painter, const QRectF& body, Qt::Alignment vertical)
{
    painter.setFont(paint::uiFont(12));
    painter.setPen(Brand::slate());
    // Centred horizontally; the caller picks the vertical alignment.
    painter.drawText(body, Qt::AlignHCenter | vertical, kWaiting);
}

void PanelCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the 1-point stroke wholly inside the widget.
    const QPainterPath shape = paint::continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    painter.fillPath(shape, Brand::white(0.035));
    painter.strokePath(shape, QPen(Brand::white(0.07), 1));

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Brand::grey(0.5));
    painter.drawText(QPointF(kInset, kInset + metrics.ascent()), m_title);

    const QRectF body = bodyRect();
    // A widget too small for a body skips paintBody altogether.
    if (body.width() > 0 && body.height() > 0) {
        painter.save();
        // Keeps the body's drawing inside the border.
        painter.setClipRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintBody(painter, body);
        painter.restore();
    }
}

} // namespace tellwick
