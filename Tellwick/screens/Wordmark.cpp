#include "Tellwick/screens/Wordmark.h"

#include "paint/Brand.h"
#include "paint/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tellwick {

namespace {

const QString kTell = QStringLiteral("Tell");
const QString kWick = QStringLiteral("wick");

} // namespace

Wordmark::Wordmark(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Tellwick"));
}

QSizeF Wordmark::measure(qreal size)
{
    const QFontMetricsF tell(paint::uiFont(size, paint::Medium));
    const QFontMetricsF wick(paint::uiFont(size, paint::Bold));
    return { tell.horizontalAdvance(kTell) + wick.horizontalAdvance(kWick), std::max(tell.height(), wick.height()) };
}

QSize Wordmark::sizeHint() const
{
    const QSizeF size = measure(m_size);
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

void Wordmark::paint(QPainter& painter, const QPointF& baselineStart, qreal size)
{
    const QFont tellFont = paint::uiFont(size, paint::Medium);
    const QFont wickFont = paint::uiFont(size, paint::Bold);
    const qreal tellWidth = QFontMetricsF(tellFont).horizontalAdvance(kTell);
    const QFontMetricsF wickMetrics(wickFont);
    const QRectF wickBounds(baselineStart.x() + tellWidth, baselineStart.y() - wickMetrics.ascent(),
                            wickMetrics.horizontalAdvance(kWick), wickMetrics.height());
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(tellFont);
    painter.setPen(Brand::frost());
    painter.drawText(baselineStart, kTell);
    painter.setFont(wickFont);
    painter.setPen(QPen(QBrush(Brand::signal(wickBounds)), 0));
    painter.drawText(QPointF(wickBounds.left(), baselineStart.y()), kWick);
    painter.restore();
}

void Wordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetricsF metrics(paint::uiFont(m_size, paint::Bold));
    const QSizeF size = measure(m_size);
    const qreal left = (width() - size.width()) / 2;
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    paint(painter, QPointF(left, baseline), m_size);
}

} // namespace tellwick
