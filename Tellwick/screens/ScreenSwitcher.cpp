#include "Tellwick/screens/ScreenSwitcher.h"

#include "Tellwick/screens/ConsoleScreen.h"
#include "Tellwick/screens/TransitionEffect.h"
#include "paint/FrameTicker.h"

namespace tellwick {

ScreenSwitcher::ScreenSwitcher(QWidget* parent)
    : QWidget(parent)
{
}

ScreenSwitcher::~ScreenSwitcher()
{
    if (ConsoleScreen* screen = current(); screen && m_appeared)
        screen->disappearing();
}

ConsoleScreen* ScreenSwitcher::current() const
{
    return m_layers.empty() || m_layers.back().leaving ? nullptr : m_layers.back().screen.data();
}

int ScreenSwitcher::leavingCount() const
{
    return int(std::count_if(m_layers.begin(), m_layers.end(), [](const Layer& layer) { return layer.leaving; }));
}

bool ScreenSwitcher::animating() const
{
    return std::any_of(m_layers.begin(), m_layers.end(), [](const Layer& layer) {
        return layer.leaving || layer.opacity.running() || layer.scale.running();
    });
}

void ScreenSwitcher::appeared()
{
    m_appeared = true;
    if (ConsoleScreen* screen = current())
        screen->appeared();
}

void ScreenSwitcher::disappearing()
{
    m_appeared = false;
    if (ConsoleScreen* screen = current())
        screen->disappearing();
}

void ScreenSwitcher::showScreen(ConsoleScreen* screen, Entrance entrance, double seconds)
{
    const bool first = m_layers.empty();
    for (Layer& layer : m_layers) {
        if (layer.leaving)
            continue;
        layer.leaving = true;
        if (layer.screen && m_appeared)
            layer.screen->disappearing();
        if (layer.screen) {
            layer.screen->setAttribute(Qt::WA_TransparentForMouseEvents);
            layer.screen->setLeaving();
        }
        if (!layer.effect && layer.screen)
            attachEffect(layer);
        layer.opacity.animateTo(0, seconds, paint::Easing::EaseInOut);
        layer.scale.animateTo(1, seconds, paint::Easing::EaseInOut);
    }

    screen->setParent(this);
    screen->setGeometry(rect());
    Layer entering;
    entering.screen = screen;
    if (first) {
        entering.opacity.set(1);
        entering.scale.set(1);
    } else {
        attachEffect(entering);
        entering.opacity.set(0);
        entering.opacity.animateTo(1, seconds, paint::Easing::EaseInOut);
        entering.scale.set(entrance == Entrance::FadeFromLarger ? kScaleFrom : 1);
        entering.scale.animateTo(1, seconds, paint::Easing::EaseInOut);
    }
    m_layers.push_back(entering);
    screen->show();
    screen->raise();
    if (m_appeared)
        screen->appeared();
    frame();
}

void ScreenSwitcher::frame()
{
    const double now = paint::AnimationClock::now();
    bool running = false;
    for (auto it = m_layers.begin(); it != m_layers.end();) {
        Layer& layer = *it;
        if (!layer.screen) {
            it = m_layers.erase(it);
            continue;
        }
        const bool done = !layer.opacity.running(now) && !layer.scale.running(now);
        if (layer.leaving && done) {
            // Gone from the screen now, even when the deletion has to wait
            // for the event loop (a switch made before it runs).
            layer.screen->hide();
            layer.screen->deleteLater();
            it = m_layers.erase(it);
            continue;
        }
        if (layer.effect) {
            if (done) {
                // Settled: draw the screen directly again.
                detachEffect(layer);
            } else {
                layer.effect->setOpacity(layer.opacity.value(now));
                layer.effect->setScale(layer.scale.value(now));
                running = true;
            }
        }
        ++it;
    }
    if (running)
        paint::FrameTicker::shared().requestCallback(this, [this] { frame(); });
}

// Qt paints an update of a widget marked opaque (WA_OpaquePaintEvent) from
// that widget down, straight into the window, past the graphics effect of an
// ancestor: a figure rolling inside the spend home would flash at full
// opacity, unscaled, over the fading screens. While a screen is under the
// effect its opaque widgets are ordinary ones, so every update goes through
// the effect; they get their mark back when it settles.
void ScreenSwitcher::attachEffect(Layer& layer)
{
    const auto clear = [&layer](QWidget* widget) {
        if (widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
            widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
            layer.madeClear.emplace_back(widget);
        }
    };
    clear(layer.screen);
    for (QWidget* widget : layer.screen->findChildren<QWidget*>())
        clear(widget);
    layer.effect = new TransitionEffect(layer.screen);
    layer.screen->setGraphicsEffect(layer.effect);
}

void ScreenSwitcher::detachEffect(Layer& layer)
{
    layer.screen->setGraphicsEffect(nullptr);
    layer.effect = nullptr;
    for (const QPointer<QWidget>& widget : layer.madeClear) {
        if (widget)
            widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    layer.madeClear.clear();
}

void ScreenSwitcher::resizeEvent(QResizeEvent*)
{
    for (Layer& layer : m_layers) {
        if (layer.screen)
            layer.screen->setGeometry(rect());
    }
}

} // namespace tellwick
