#include "glow/EdgeGlowWindows.h"

#include "glow/EdgeGlowView.h"
#include "glow/OverlayPanel.h"

#include "platform/OverlayWindow.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace glow {

namespace {

// A frame of a state change: as often as the screen shows them.
constexpr double kTickSeconds = 1.0 / 60;

double share(double value, double whole)
{
    return whole > 0 && std::isfinite(value) ? std::clamp(value / whole, 0.0, 1.0) : 0.0;
}

std::vector<QRect> rectsOf(const QRegion& region)
{
    return std::vector<QRect>(region.begin(), region.end());
}

} // namespace

EdgeGlowWindows::EdgeGlowWindows(Poller* poller, QScreen* screen, double topInset, double sideInset, double radius,
                                 std::optional<QRectF> notch, bool capturable)
    : m_screen(screen)
    , m_frame(screen->geometry())
    , m_pixelRatio(screen->devicePixelRatio())
    , m_topInset(topInset)
    , m_sideInset(sideInset)
    , m_radius(radius)
    , m_notch(notch)
    , m_capturable(capturable)
    , m_animation(poller)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        present();
        schedule(paint::AnimationClock::now());
    });
    connect(&m_animation, &GlowAnimation::changed, this, &EdgeGlowWindows::onChanged);
    layout();
}

EdgeGlowWindows::~EdgeGlowWindows()
{
    for (auto& panel : m_panels)
        platform::OverlayWindow::orderOut(panel.get());
}

ScreenEdgeShape EdgeGlowWindows::shape() const
{
    return { m_topInset, m_sideInset, m_radius, m_notch, m_animation.tunables().notchRadius };
}

GlowLook EdgeGlowWindows::reference() const
{
    return glowLook(1, 1, m_animation.tunables());
}

EdgeGlowWindows::ContentKey EdgeGlowWindows::contentKey(const GlowFrame& frame)
{
    const auto step = [](double value, double steps) { return std::isfinite(value) ? std::lround(value * steps) : -2L; };
    return { frame.from.rgb(), frame.to.rgb(), step(frame.change, 255), step(frame.look.coreWidth, 8) };
}

void EdgeGlowWindows::layout()
{
    m_layers.prepare(shape(), m_frame.size(), m_pixelRatio, m_animation.tunables());
    const std::vector<QRect> bloom = rectsOf(m_layers.bloomBand());
    std::vector<QRect> pieces = bloom;
    for (const QRect& rect : rectsOf(m_layers.coreBand()))
        pieces.push_back(rect);
    if (pieces == m_pieces && int(bloom.size()) == m_bloomPanels)
        return;

    // Tunables that move the strips (read at each state change): new windows.
    for (auto& panel : m_panels)
        platform::OverlayWindow::orderOut(panel.get());
    m_panels.clear();
    m_pieces = pieces;
    m_bloomPanels = int(bloom.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool isBloom = int(i) < m_bloomPanels;
        EdgeGlowView::Stroke stroke;
        if (isBloom)
            stroke = [this](QPainter& painter) { m_layers.paintBloom(painter, m_content, reference().bloomOpacity); };
        else
            stroke = [this](QPainter& painter) { m_layers.paintCore(painter, m_content, reference().coreOpacity); };
        auto panel = std::make_unique<OverlayPanel>(OverlayPanel::Kind::Glow, new EdgeGlowView(std::move(stroke), pieces[i]),
                                                     true);
        if (m_screen)
            panel->setScreen(m_screen);
        panel->setFrame(pieces[i].translated(m_frame.topLeft()));
        platform::OverlayWindow::setClickThrough(panel.get(), true);
        platform::OverlayWindow::setExcludedFromCapture(panel.get(), !m_capturable);
        m_panels.push_back(std::move(panel));
    }
    // Drawn anew before they show.
    m_contentKey = {};
}

void EdgeGlowWindows::show()
{
    const double now = paint::AnimationClock::now();
    m_animation.startBreathing(now);
    layout();
    // Pixels and opacities first, so that the windows map with them.
    present();
    m_shown = true;
    for (auto& panel : m_panels)
        platform::OverlayWindow::orderFront(panel.get());
    schedule(now);
}

void EdgeGlowWindows::hide()
{
    m_shown = false;
    m_timer.stop();
    for (auto& panel : m_panels)
        platform::OverlayWindow::orderOut(panel.get());
}

void EdgeGlowWindows::present()
{
    const double now = paint::AnimationClock::now();
    const GlowFrame frame = m_animation.frame(now);
    const ContentKey key = contentKey(frame);
    if (key != m_contentKey) {
        m_content = frame;
        m_contentKey = key;
        for (auto& panel : m_panels)
            panel->content()->update();
    }
    const GlowLook top = reference();
    const double bloom = share(frame.look.bloomOpacity, top.bloomOpacity);
    const double core = share(frame.look.coreOpacity, top.coreOpacity);
    for (size_t i = 0; i < m_panels.size(); ++i)
        platform::OverlayWindow::setOpacity(m_panels[i].get(), int(i) < m_bloomPanels ? bloom : core);
    platform::OverlayWindow::flush();
    m_shownLook = frame.look;
}

void EdgeGlowWindows::schedule(double now)
{
    if (!m_shown || !m_animation.animating(now) || paint::AnimationClock::instant()) {
        m_timer.stop();
        return;
    }
    double next = now + kTickSeconds;
    if (!m_animation.changing(now)) {
        next = nextBreathFrame([this](double at) { return m_animation.frame(at).look; }, m_shownLook, now, kPace);
    }
    m_timer.start(std::max(0, int(std::lround((next - now) * 1000))));
}

void EdgeGlowWindows::onChanged()
{
    if (!m_shown)
        return;
    // Windows made anew for new tunables show when the overlay shows the
    // state, right after this.
    layout();
    present();
    schedule(paint::AnimationClock::now());
}

} // namespace glow
