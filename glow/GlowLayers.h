#pragma once

#include "glow/BloomStrips.h"
#include "glow/GlowAnimation.h"
#include "glow/ScreenEdgeShape.h"

#include <QRegion>
#include <QSize>

class QPainter;

namespace glow {

// The glow's two strokes for a view of one screen's size: the blurred wide
// line (from the cached strips) and the sharp line laid over it. Each can be
// drawn on its own, so that a compositor can fade each with a window opacity
// instead of the program drawing every step of the breath.
class GlowLayers {
public:
    // Rebuilds the cached bloom when any of these differ from the last ones.
    void prepare(const ScreenEdgeShape& shape, QSize size, qreal pixelRatio, const GlowTunables& tunables);

    // Where the wide line can appear (points): four strips along the edges.
    const QRegion& bloomBand() const { return m_bloom.band(); }
    // Where the sharp line can appear, at any width the tunables allow: a
    // narrower band along the same edges.
    QRegion coreBand() const;

    // The wide line in the frame's colours, at the opacity.
    void paintBloom(QPainter& painter, const GlowFrame& frame, double opacity);
    // The sharp line in the frame's colour and width, at the opacity.
    void paintCore(QPainter& painter, const GlowFrame& frame, double opacity) const;

private:
    ScreenEdgeShape m_shape;
    QSize m_size;
    double m_coreWidth = 4;
    BloomStrips m_bloom;
};

} // namespace glow
