#pragma once

#include "glow/BreathPacing.h"
#include "glow/GlowAnimation.h"
#include "glow/GlowLayers.h"
#include "glow/ScreenEdgeShape.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QScreen;

namespace glow {

class OverlayPanel;
class Poller;

// The glow of one screen over a compositor, in small see-through windows
// along the screen's edges: four strips for the blurred wide line and, above
// them, four narrower ones for the sharp line. Their pixels are drawn once for
// each colour and width, at the top of the breath; the breath itself is each
// layer's window opacity, which the compositor applies to pixels it already
// holds. So while the glow breathes the program draws nothing and sends no
// pixels, and the compositor redraws only the edges, never the whole screen.
// A compositor that ignores window opacity shows the glow steady, at the top
// of its breath.
class EdgeGlowWindows : public QObject {
    Q_OBJECT

public:
    EdgeGlowWindows(Poller* poller, QScreen* screen, double topInset, double sideInset, double radius,
                    std::optional<QRectF> notch, bool capturable);
    ~EdgeGlowWindows() override;

    // The windows, in the order they stack: the wide line's, then the sharp
    // line's.
    const std::vector<std::unique_ptr<OverlayPanel>>& panels() const { return m_panels; }
    // How many of the first panels hold the wide line.
    int bloomPanels() const { return m_bloomPanels; }

    // Draws the glow as it is now, then shows the windows above others.
    void show();
    void hide();
    bool isShown() const { return m_shown; }

    // Brings the windows to the look of the clock's now: new pixels when the
    // colour or the width changed, new opacities otherwise.
    void present();

    ScreenEdgeShape shape() const;
    const GlowAnimation& animation() const { return m_animation; }
    // The look the pixels are drawn at, which a window opacity of 1 shows.
    GlowLook reference() const;

    // How the breath's frames are spaced. The glow that drew every frame
    // itself showed about 26 a second (36 to 48 ms apart) where the breath
    // moves fastest, steps of 5 to 7 of 255 in the sharp line's opacity, and
    // steps of one where it moves slowly. These frames take no step bigger
    // than 6, and those only 2 or 3 ticks apart; a frame that stands longer
    // than a 15th of a second is followed by a step of at most 4 (1.6 %, too
    // little to see on its own). About 50 frames a breath instead of 83.
    static constexpr BreathPace kPace { 1.0 / 60, 6, 4, 1.0 / 15, 1.0 };

private:
    struct ContentKey {
        QRgb from = 0;
        QRgb to = 0;
        long change = -1;
        long width = -1;
        bool operator==(const ContentKey&) const = default;
    };
    static ContentKey contentKey(const GlowFrame& frame);

    void layout();
    void schedule(double now);
    void onChanged();

    QPointer<QScreen> m_screen;
    const QRect m_frame;
    const qreal m_pixelRatio;
    const double m_topInset;
    const double m_sideInset;
    const double m_radius;
    const std::optional<QRectF> m_notch;
    const bool m_capturable;

    GlowAnimation m_animation;
    GlowLayers m_layers;
    std::vector<std::unique_ptr<OverlayPanel>> m_panels;
    std::vector<QRect> m_pieces;
    int m_bloomPanels = 0;
    bool m_shown = false;
    // What the windows' pixels show, and the opacities last given them.
    GlowFrame m_content;
    ContentKey m_contentKey;
    GlowLook m_shownLook;
    QTimer m_timer;
};

} // namespace glow
