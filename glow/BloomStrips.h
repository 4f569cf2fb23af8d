#pragma once

#include "glow/ScreenEdgeShape.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QRegion>
#include <QSize>

#include <array>
#include <vector>

class QPainter;

namespace glow {

// The glow's blurred wide line, computed once and kept as four strips along
// the view's edges (the middle of the screen holds nothing), so that drawing
// a frame only blends cached pixels. The blur runs again only when the size,
// the outline or the line's width or blur change; each colour the line takes
// is tinted from one shared coverage mask.
class BloomStrips {
public:
    struct Inputs {
        ScreenEdgeShape shape;
        QSize size;          // the view, in points
        qreal pixelRatio = 1;
        double bloomWidth = 26;
        double blur = 22;    // the blur's radius; its sigma is half of it
        double coreWidth = 4; // only widens the band

        bool operator==(const Inputs& other) const;
    };

    // Rebuilds when the inputs differ from the last ones.
    void prepare(const Inputs& inputs);

    // Where anything of the glow can appear, in points: the union of the
    // strips (also what a frame repaints).
    const QRegion& band() const { return m_band; }

    // Draws the line in the colour at the opacity with the painter's current
    // composition mode.
    void draw(QPainter& painter, const QColor& colour, double opacity);

    // The widest stroke that still differs from a wider one: past twice the
    // view's diagonal a line covers the whole view either way.
    static double drawableWidth(double width, const QSizeF& size);

private:
    struct Strip {
        QRect rect; // points
        QImage coverage; // Alpha8, device pixels
    };
    struct Tint {
        QRgb colour;
        std::vector<QImage> images; // one per strip
    };
    const std::vector<QImage>& tinted(const QColor& colour);
    void build(const QMarginsF& margins, double bloom, double sigma);
    // Margins just wide enough for every pixel the strips built with `now`
    // show, and at least `least`; never wider than `now`.
    QMarginsF tightMargins(const QMarginsF& now, const QMarginsF& least) const;

    Inputs m_inputs;
    bool m_prepared = false;
    std::vector<Strip> m_strips;
    QRegion m_band;
    std::vector<Tint> m_tints; // most recently used first
};

} // namespace glow
