#pragma once

#include "glow/HistoryLauncher.h"
#include "glow/Poller.h"
#include "glow/VState.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QScreen;

namespace platform {
class CompositorWatch;
}

namespace glow {

class EdgeGlowWindows;
class OverlayPanel;
class StatusItem;

// The overlay program: the poller, the glow and a heads-up panel for every
// screen, shown exactly while someone holds the floor, and the tray menu.
// Over a compositor each screen's glow is a set of small windows along its
// edges (EdgeGlowWindows); without one, a single window cut down to the
// glow's sharp line.
class GlowApp : public QObject {
    Q_OBJECT

public:
    // Starts polling at once. viewerFolder is where TellwickHistory lies.
    GlowApp(QString socketPath, QString viewerFolder, QObject* parent = nullptr);
    ~GlowApp() override;

    // Builds the panels, follows the poller's state and the screens, and
    // puts the item in the tray. Once, after the application exists.
    void start();

    Poller& poller() { return m_poller; }
    // Every window of the glow, screen by screen, in the order they stack.
    std::vector<OverlayPanel*> glowPanels() const;
    // Each screen's glow over a compositor; none without one.
    const std::vector<std::unique_ptr<EdgeGlowWindows>>& edgeGlows() const { return m_edgeGlows; }
    const std::vector<std::unique_ptr<OverlayPanel>>& hudPanels() const { return m_hudPanels; }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    // How many times the panels were built (tests watch screen changes).
    int rebuildCount() const { return m_rebuilds; }
    // Whether screen changes are waiting to rebuild the panels.
    bool rebuildPending() const { return m_rebuildTimer.isActive(); }

    // Where the heads-up panel goes on a screen of this geometry (global,
    // y downward) with this top clearance.
    static QRect hudFrame(const QRect& screen, double topClearance);
    static constexpr int kHudHeight = 176;
    static constexpr int kHudMaxWidth = 656;

public slots:
    void screensChanged();
    // A compositor ended: the panels are cut down at once, lit or not. Or
    // one started: they become see-through again once it composites.
    void compositorChanged(bool running);
    void quit();
    void sendNow();
    void clearNow();
    void showHistory();

signals:
    void panelsRebuilt();

private:
    void rebuildPanels();
    void applyState(VState state);
    void watchScreen(QScreen* screen);
    void updateHudShape(OverlayPanel* panel);

    Poller m_poller;
    HistoryLauncher m_history;
    bool m_historyOpening = false;
    // Without a compositor: one window per screen, cut down to the line.
    std::vector<std::unique_ptr<OverlayPanel>> m_glowPanels;
    std::vector<std::unique_ptr<EdgeGlowWindows>> m_edgeGlows;
    std::vector<std::unique_ptr<OverlayPanel>> m_hudPanels;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<platform::CompositorWatch> m_compositor;
    bool m_compositorRunning = true;
    // A compositor that has only just started may not composite yet.
    QTimer m_compositorSettle;
    // Screens come and go in bursts (a monitor plugged in resizes others
    // too): one rebuild after the burst.
    QTimer m_rebuildTimer;
    bool m_translucent = true;
    VState m_applied = VState::idle;
    int m_rebuilds = 0;
};

} // namespace glow
