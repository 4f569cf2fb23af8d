#include "Tellwick/spend/FlipCardFace.h"

#include "paint/Brand.h"
#include "paint/Fonts.h"
#include "paint/GaussianBlur.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace tellwick {

namespace {

// How close the vanishing point is, relative to the card's larger side.
constexpr double kPerspective = 0.45;

qreal padding()
{
    return FlipCardFace::kShadowBlur * 2 + FlipCardFace::kShadowOffset;
}

} // namespace

QSizeF FlipCardFace::imageSize(qreal size)
{
    return { size + 2 * padding(), 1.42 * size + 2 * padding() };
}

QRectF FlipCardFace::cardRect(qreal size)
{
    return { padding(), padding(), size, 1.42 * size };
}

QImage FlipCardFace::render(qreal size, QChar digit, qreal dpr) const
{
    const QSizeF logical = imageSize(size);
    QImage image((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    const QRectF card = cardRect(size);
    const QPainterPath shape = paint::continuousRoundedRect(card, 0.13 * size);

    // The shadow: the card's shape in black, blurred, under the card.
    QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(dpr);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape.translated(0, kShadowOffset), QColor(0, 0, 0, 115));
    }
    paint::gaussianBlur(shadow, kShadowBlur / 2 * dpr);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.drawImage(QPointF(0, 0), shadow);
    QLinearGradient fill(card.topLeft(), card.bottomLeft());
    fill.setColorAt(0, Brand::paper());
    fill.setColorAt(1, Brand::grey(0.9));
    painter.fillPath(shape, fill);

    const QFont font = paint::roundedFont(1.05 * size, paint::Bold);
    const QFontMetricsF metrics(font);
    const QString text(digit);
    const QRectF ink = metrics.tightBoundingRect(text);
    painter.setFont(font);
    painter.setPen(Brand::coal());
    // Centred on the ink, not the line box, so every digit sits in the middle.
    const QPointF baseline(card.center().x() - ink.center().x(), card.center().y() - ink.center().y());
    painter.drawText(baseline, text);

    const qreal line = std::max(0.018 * size, 1.2);
    painter.fillRect(QRectF(card.left(), card.center().y() - line / 2, card.width(), line), QColor(0, 0, 0, 41));
    return image;
}

const QImage& FlipCardFace::face(qreal size, QChar digit, qreal dpr)
{
    if (!qFuzzyCompare(size, m_size) || !qFuzzyCompare(dpr, m_dpr)) {
        m_faces.clear();
        m_size = size;
        m_dpr = dpr;
    }
    auto it = m_faces.find(digit);
    if (it == m_faces.end())
        it = m_faces.insert(digit, render(size, digit, dpr));
    return *it;
}

QPolygonF FlipCardFace::project(const QRectF& rect, const QPointF& centre, qreal cardHeight, double angleDegrees)
{
    const double angle = angleDegrees * M_PI / 180.0;
    const double distance = std::max(rect.width(), cardHeight) / kPerspective;
    auto map = [&](QPointF p) {
        const double x = p.x() - centre.x();
        const double y = p.y() - centre.y();
        // The top leans away as the card folds forward; the bottom comes near.
        const double z = y * std::sin(angle);
        const double scale = distance / (distance - z);
        return QPointF(centre.x() + x * scale, centre.y() + y * std::cos(angle) * scale);
    };
    return QPolygonF({ map(rect.topLeft()), map(rect.topRight()), map(rect.bottomRight()), map(rect.bottomLeft()) });
}

void FlipCardFace::paint(QPainter& painter, const QRectF& card, QChar digit, double angleDegrees, qreal dpr)
{
    if (std::fabs(std::cos(angleDegrees * M_PI / 180.0)) < 0.01)
        return; // edge-on: nothing to see
    const QImage& image = face(card.width(), digit, dpr);
    const QRectF target(card.topLeft() - cardRect(card.width()).topLeft(), imageSize(card.width()));
    if (angleDegrees == 0) {
        painter.drawImage(target, image);
        return;
    }
    const QPolygonF from({ QPointF(0, 0), QPointF(target.width(), 0), QPointF(target.width(), target.height()),
                           QPointF(0, target.height()) });
    const QPolygonF folded = project(target, card.center(), card.height(), angleDegrees);
    QTransform transform;
    if (!QTransform::quadToQuad(from, folded, transform))
        return;
    // Qt's raster engine hands a transformed image of more than about 96
    // spans to worker threads, piece by piece, and waits for them: for a
    // card this small, waking them costs more than the drawing itself, on
    // every frame of every flip. Drawn in bands of whole device rows, one
    // span a row, it stays on this thread, pixel for pixel the same. (One
    // span a row: the face's outer rows and columns are clear of the
    // shadow, so the edge of the folded image needs no antialiasing; the
    // card's own edges are smoothed by the sampling.)
    const qreal band = kBandRows / dpr;
    const QRectF bounds = folded.boundingRect();
    for (qreal top = std::floor(bounds.top() * dpr) / dpr; top < bounds.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRectF(bounds.left() - 1, top, bounds.width() + 2, band), Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(transform, true);
        painter.drawImage(QRectF(QPointF(0, 0), target.size()), image);
        painter.restore();
    }
}

} // namespace tellwick
