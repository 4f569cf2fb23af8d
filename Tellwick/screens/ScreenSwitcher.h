#pragma once

#include "paint/Animation.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tellwick {

class ConsoleScreen;
class TransitionEffect;

// Shows one screen at a time, filling itself, and animates the change from
// one to the next: the old screen fades out while the new one fades in (and,
// if asked, settles from a slightly larger size). A change in the middle of
// a transition retargets it: every screen on its way out keeps fading from
// where it is, and when the last change has run its course only the newest
// screen is left.
class ScreenSwitcher : public QWidget {
    Q_OBJECT
public:
    enum class Entrance { Fade, FadeFromLarger };

    explicit ScreenSwitcher(QWidget* parent = nullptr);
    ~ScreenSwitcher() override;

    // Takes ownership of the screen. The first screen appears without animation.
    void showScreen(ConsoleScreen* screen, Entrance entrance, double seconds);

    ConsoleScreen* current() const;
    // Screens on the way out that are still on screen.
    int leavingCount() const;
    bool animating() const;

    // Forwards to the current screen.
    void appeared();
    void disappearing();

    static constexpr double kScaleFrom = 1.03;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layer {
        QPointer<ConsoleScreen> screen;
        TransitionEffect* effect = nullptr;
        // Opaque widgets inside the screen, made see-through while it is
        // under the effect (see attachEffect).
        std::vector<QPointer<QWidget>> madeClear;
        paint::Animated opacity;
        paint::Animated scale;
        bool leaving = false;
    };

    void frame();
    static void attachEffect(Layer& layer);
    static void detachEffect(Layer& layer);

    std::vector<Layer> m_layers;
    bool m_appeared = false;
};

} // namespace tellwick
