#include "glow/GlowLayers.h"

#include <QMarginsF>
#include <QPainter>

#include <algorithm>

namespace glow {

namespace {

QPen corePen(const QColor& colour, double width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

void GlowLayers::prepare(const ScreenEdgeShape& shape, QSize size, qreal pixelRatio, const GlowTunables& tunables)
{
    m_shape = shape;
    m_size = size;
    m_coreWidth = std::max(tunables.coreWidth, 2.0);
    BloomStrips::Inputs inputs;
    inputs.shape = shape;
    inputs.size = size;
    inputs.pixelRatio = pixelRatio;
    inputs.bloomWidth = tunables.bloomWidth;
    inputs.blur = tunables.blur;
    inputs.coreWidth = m_coreWidth;
    m_bloom.prepare(inputs);
}

QRegion GlowLayers::coreBand() const
{
    // Half the widest line either side of the outline, and a pixel for its
    // antialiased edge.
    const double reach = BloomStrips::drawableWidth(m_coreWidth, QSizeF(m_size)) / 2 + 1;
    QRegion band;
    for (const QRect& strip : edgeStrips(m_size, m_shape.band(QSizeF(m_size), reach)))
        if (!strip.isEmpty())
            band += strip;
    return band;
}

void GlowLayers::paintBloom(QPainter& painter, const GlowFrame& frame, double opacity)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Two colours in passing add up: each cached tint at its share of the
    // opacity, the second added on top, gives exactly the mixed colour.
    if (frame.change < 1) {
        m_bloom.draw(painter, frame.from, opacity * (1 - frame.change));
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        m_bloom.draw(painter, frame.to, opacity * frame.change);
        painter.setCompositionMode(mode);
    } else {
        m_bloom.draw(painter, frame.to, opacity);
    }
}

void GlowLayers::paintCore(QPainter& painter, const GlowFrame& frame, double opacity) const
{
    const double width = BloomStrips::drawableWidth(frame.look.coreWidth, QSizeF(m_size));
    if (!(width > 0))
        return;
    const QPainterPath outline = m_shape.path(QRectF(QPointF(0, 0), QSizeF(m_size)));
    QColor core = frame.colour();
    core.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(outline, corePen(core, width));
}

} // namespace glow
