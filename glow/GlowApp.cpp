#include "glow/GlowApp.h"

#include "glow/EdgeGlowWindows.h"
#include "glow/EnvDouble.h"
#include "glow/LiveTranscriptHUD.h"
#include "glow/NotchCutout.h"
#include "glow/OverlayPanel.h"
#include "glow/ScreenEdgeGlow.h"
#include "glow/StatusItem.h"

#include "platform/CompositorWatch.h"
#include "platform/MainThread.h"
#include "platform/OverlayWindow.h"

#include <QApplication>
#include <QScreen>

#include <cmath>

namespace glow {

namespace {

constexpr int kScreenSettleMs = 150;
// How long a compositor that has just claimed the screen is given to start
// compositing before the panels become see-through again.
constexpr int kCompositorSettleMs = 300;

} // namespace

GlowApp::GlowApp(QString socketPath, QString viewerFolder, QObject* parent)
    : QObject(parent)
    , m_poller(std::move(socketPath))
    , m_history(std::move(viewerFolder))
{
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kScreenSettleMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &GlowApp::rebuildPanels);
    m_compositorSettle.setSingleShot(true);
    m_compositorSettle.setInterval(kCompositorSettleMs);
    connect(&m_compositorSettle, &QTimer::timeout, this, [this] {
        if (m_compositorRunning && !m_translucent)
            rebuildPanels();
    });
}

GlowApp::~GlowApp() = default;

QRect GlowApp::hudFrame(const QRect& screen, double topClearance)
{
    const int width = std::max(std::min(screen.width() - 40, kHudMaxWidth), 1);
    const int left = screen.left() + (screen.width() - width) / 2;
    const int top = screen.top() + int(std::lround(topClearance)) + 10;
    return QRect(left, top, width, kHudHeight);
}

std::vector<OverlayPanel*> GlowApp::glowPanels() const
{
    std::vector<OverlayPanel*> panels;
    for (const auto& glow : m_edgeGlows)
        for (const auto& panel : glow->panels())
            panels.push_back(panel.get());
    for (const auto& panel : m_glowPanels)
        panels.push_back(panel.get());
    return panels;
}

void GlowApp::start()
{
    m_compositor = std::make_unique<platform::CompositorWatch>();
    m_compositorRunning = m_compositor->running();
    // Queued: the change is heard while Qt dispatches the display's events,
    // no place to destroy and create windows. It runs right after.
    connect(m_compositor.get(), &platform::CompositorWatch::compositorChanged, this, &GlowApp::compositorChanged,
            Qt::QueuedConnection);
    rebuildPanels();
    // Every published state, and the current one now, reaches applyState as
    // a job of its own on the main thread.
    connect(&m_poller, &Poller::stateChanged, this, [this](VState state) {
        QMetaObject::invokeMethod(this, [this, state] { applyState(state); }, Qt::QueuedConnection);
    });
    const VState current = m_poller.state();
    QMetaObject::invokeMethod(this, [this, current] { applyState(current); }, Qt::QueuedConnection);

    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &GlowApp::screensChanged);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &GlowApp::screensChanged);
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);

    m_statusItem = std::make_unique<StatusItem>(*this);
}

void GlowApp::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &GlowApp::screensChanged);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &GlowApp::screensChanged);
}

void GlowApp::screensChanged()
{
    m_rebuildTimer.start();
}

void GlowApp::rebuildPanels()
{
    m_rebuildTimer.stop();
    for (auto& panel : m_glowPanels)
        platform::OverlayWindow::orderOut(panel.get());
    for (auto& panel : m_hudPanels)
        platform::OverlayWindow::orderOut(panel.get());
    m_glowPanels.clear();
    m_edgeGlows.clear();
    m_hudPanels.clear();

    const double inset = envDouble("TW_GLOW_INSET", 8);
    const double top = envDouble("TW_GLOW_TOP", 4);
    const double radius = envDouble("TW_GLOW_RADIUS", 30);
    const bool capturable = qgetenv("TW_GLOW_CAPTURE_VERIFY") == "1";
    m_translucent = m_compositorRunning && !m_compositorSettle.isActive();
    const VState state = m_poller.state();

    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        const NotchInfo notch = notchCutout(screen);

        if (m_translucent) {
            m_edgeGlows.push_back(
                std::make_unique<EdgeGlowWindows>(&m_poller, screen, top, inset, radius, notch.notch, capturable));
        } else {
            auto* glow = new ScreenEdgeGlow(&m_poller, top, inset, radius, notch.notch);
            auto glowPanel = std::make_unique<OverlayPanel>(OverlayPanel::Kind::Glow, glow, false);
            glowPanel->setScreen(screen);
            glowPanel->setFrame(frame);
            // Cut down to the lit line. Tunables that leave no line leave
            // the mask empty, which is no mask at all: such a panel stays
            // hidden (applyState) rather than cover the screen.
            glow->setOpaqueFallback(true);
            glowPanel->setMask(glow->lineRegion());
            platform::OverlayWindow::setClickThrough(glowPanel.get(), true);
            platform::OverlayWindow::setExcludedFromCapture(glowPanel.get(), !capturable);
            m_glowPanels.push_back(std::move(glowPanel));
        }

        auto* hud = new LiveTranscriptHUD(&m_poller);
        auto hudPanel = std::make_unique<OverlayPanel>(OverlayPanel::Kind::HeadsUp, hud, m_translucent);
        hudPanel->setScreen(screen);
        hudPanel->setFrame(hudFrame(frame, notch.topClearance));
        hud->setOpaqueFallback(!m_translucent);
        platform::OverlayWindow::setClickThrough(hudPanel.get(), state == VState::idle);
        platform::OverlayWindow::setExcludedFromCapture(hudPanel.get(), !capturable);
        OverlayPanel* raw = hudPanel.get();
        connect(hud, &LiveTranscriptHUD::contentAreaChanged, this, [this, raw] { updateHudShape(raw); });
        updateHudShape(raw);
        m_hudPanels.push_back(std::move(hudPanel));
    }
    ++m_rebuilds;
    applyState(state);
    emit panelsRebuilt();
}

void GlowApp::updateHudShape(OverlayPanel* panel)
{
    auto* hud = static_cast<LiveTranscriptHUD*>(panel->content());
    const QRegion content = hud->contentRegion();
    if (!panel->translucent()) {
        // Nothing may show but the card or pill themselves.
        panel->setMask(content.isEmpty() ? QRegion(0, 0, 1, 1) : content);
        return;
    }
    // Clicks land on the card or pill; the see-through rest passes them on.
    if (m_applied != VState::idle)
        platform::OverlayWindow::setInputRegion(panel, content.isEmpty() ? QRegion(0, 0, 1, 1) : content);
}

void GlowApp::compositorChanged(bool running)
{
    m_compositorRunning = running;
    // A window's see-through-ness is fixed when it is created: the panels
    // are built anew for the new display.
    if (!running) {
        // From now on a see-through panel shows black where it is clear, a
        // lit glow panel over the whole screen: no moment to lose.
        m_compositorSettle.stop();
        if (m_translucent)
            rebuildPanels();
        return;
    }
    // A compositor claims the screen before it composites it: see-through
    // panels shown that early would flash black. The cut-down panels look
    // right either way, so they stay a moment longer.
    if (!m_translucent)
        m_compositorSettle.start();
}

void GlowApp::applyState(VState state)
{
    // Where the display does not report compositors coming and going, look
    // again whenever the glow is to show.
    if (state != VState::idle && m_compositor && !m_compositor->notifies())
        m_compositorRunning = m_compositor->running();
    if (state != VState::idle && !m_compositorSettle.isActive() && m_compositorRunning != m_translucent) {
        rebuildPanels();
        return;
    }
    m_applied = state;
    const bool lit = state != VState::idle;
    for (auto& glow : m_edgeGlows) {
        if (lit)
            glow->show();
        else
            glow->hide();
    }
    for (auto& panel : m_glowPanels) {
        platform::OverlayWindow::setClickThrough(panel.get(), true);
        if (lit && !panel->mask().isEmpty())
            platform::OverlayWindow::orderFront(panel.get());
        else
            platform::OverlayWindow::orderOut(panel.get());
    }
    for (auto& panel : m_hudPanels) {
        platform::OverlayWindow::setClickThrough(panel.get(), !lit);
        if (lit) {
            platform::OverlayWindow::orderFront(panel.get());
            updateHudShape(panel.get());
        } else {
            platform::OverlayWindow::orderOut(panel.get());
        }
    }
}

void GlowApp::quit()
{
    QCoreApplication::quit();
}

void GlowApp::sendNow()
{
    m_poller.writeControlFile(QStringLiteral("listen_stop"), "stop");
}

void GlowApp::clearNow()
{
    m_poller.writeControlFile(QStringLiteral("listen_clear"), "clear");
}

void GlowApp::showHistory()
{
    // Looking for a running viewer takes a child process: not on the thread
    // that paints. A second request while one is under way is the same one.
    if (m_historyOpening)
        return;
    m_historyOpening = true;
    platform::runInBackground(
        this, [launcher = m_history] { return launcher.open(); },
        [](GlowApp& self, bool) { self.m_historyOpening = false; });
}

} // namespace glow
