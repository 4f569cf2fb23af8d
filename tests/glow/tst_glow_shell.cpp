#include "glow/EdgeGlowWindows.h"
#include "glow/GlowApp.h"
#include "glow/OverlayPanel.h"
#include "glow/ScreenEdgeGlow.h"
#include "glow/StatusItem.h"
#include "support/FloorServerFixture.h"
#include "support/OffscreenMessages.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <cmath>

using glow::OverlayPanel;
using glow::VState;

namespace {

bool clickThrough(const OverlayPanel& panel)
{
    return panel.windowHandle() && panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
}

} // namespace

// The overlay's shell on Qt's offscreen platform: a pair of panels per
// screen, shown exactly while someone holds the floor, never focused; the
// tray menu and its commands.
class GlowShellTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TELLWICK_HOME", m_home.path().toUtf8());
        testing::ignoreOffscreenOpacityWarnings();
    }

    void panelsFollowTheFloor()
    {
        testing::FloorServerFixture server(m_home.file("floor.sock"));
        server.replyWith("{\"status\":{\"state\":\"free\"}}\n");
        glow::GlowApp overlay(server.path(), m_home.file("bin"));
        overlay.start();

        const int screens = int(QGuiApplication::screens().size());
        // Over a compositor (Qt's offscreen platform composites), each
        // screen's glow is eight windows along its edges: four for the wide
        // line, four narrower ones for the sharp line.
        QCOMPARE(int(overlay.edgeGlows().size()), screens);
        QCOMPARE(int(overlay.glowPanels().size()), 8 * screens);
        QCOMPARE(int(overlay.hudPanels().size()), screens);
        const OverlayPanel& glowPanel = *overlay.glowPanels().front();
        const OverlayPanel& hudPanel = *overlay.hudPanels().front();
        // Qt's offscreen screen: 800 by 800, no notch. The heads-up panel is
        // 656 wide, centred ((800 - 656) / 2), 10 below the 28 clearance.
        QCOMPARE(QGuiApplication::screens().front()->geometry(), QRect(0, 0, 800, 800));
        const glow::EdgeGlowWindows& edges = *overlay.edgeGlows().front();
        QCOMPARE(edges.bloomPanels(), 4);
        QRegion wide, sharp;
        for (size_t i = 0; i < edges.panels().size(); ++i) {
            const OverlayPanel& panel = *edges.panels()[i];
            (int(i) < edges.bloomPanels() ? wide : sharp) += panel.geometry();
            QVERIFY(panel.translucent());
            QCOMPARE(panel.windowTitle(), QStringLiteral("Tellwick glow"));
        }
        QCOMPARE(wide.boundingRect(), QRect(0, 0, 800, 800));
        QCOMPARE(sharp.boundingRect(), QRect(0, 0, 800, 800));
        QVERIFY(wide.contains(QPoint(40, 400)) && !wide.contains(QPoint(60, 400)) && !wide.contains(QPoint(400, 400)));
        QVERIFY(sharp.contains(QPoint(10, 400)) && !sharp.contains(QPoint(30, 400)));
        QCOMPARE(hudPanel.geometry(), QRect(72, 38, 656, 176));
        for (const OverlayPanel* panel : { &glowPanel, &hudPanel }) {
            QVERIFY(panel->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
            QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
            QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        }
        // Several polls that found the floor free: nothing shows. A state
        // reaches the panels in two queued steps, hence two rounds of posted
        // events.
        QSignalSpy states(&overlay.poller(), &glow::Poller::stateChanged);
        const qint64 ticks = overlay.poller().ticksDone();
        QTRY_VERIFY(overlay.poller().ticksDone() >= ticks + 4);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(server.connections() >= 2);
        QCOMPARE(states.size(), 0);
        QVERIFY(!glowPanel.isVisible() && !hudPanel.isVisible());
        QVERIFY(clickThrough(glowPanel) && clickThrough(hudPanel));

        server.replyWith("{\"status\":{\"state\":\"held\",\"holder\":\"a1\"}}\n");
        QTRY_VERIFY(glowPanel.isVisible() && hudPanel.isVisible());
        for (const OverlayPanel* panel : overlay.glowPanels())
            QVERIFY(panel->isVisible() && clickThrough(*panel));
        QVERIFY(!clickThrough(hudPanel)); // its buttons take clicks now
        // The glow breathes on its own: its windows' opacities change.
        const double opacity = glowPanel.windowHandle()->opacity();
        QTRY_VERIFY(std::abs(glowPanel.windowHandle()->opacity() - opacity) > 0.05);

        server.replyWith("{\"status\":{\"state\":\"free\"}}\n");
        QTRY_VERIFY(!glowPanel.isVisible() && !hudPanel.isVisible());
        for (const OverlayPanel* panel : overlay.glowPanels())
            QVERIFY(!panel->isVisible());
        QVERIFY(clickThrough(hudPanel));

        // A burst of screen signals rebuilds the panels once.
        const int before = overlay.rebuildCount();
        for (int i = 0; i < 5; ++i)
            overlay.screensChanged();
        QTRY_COMPARE(overlay.rebuildCount(), before + 1);
        QVERIFY(!overlay.rebuildPending()); // and no other on its way
    }

    // A compositor that ends while the glow is lit: at once, with the floor
    // unchanged, the glow panel is cut down to its line and the heads-up
    // panel to its pill, both still shown. One that starts again gets the
    // see-through panels back once it has had a moment to composite.
    void followsTheCompositor()
    {
        testing::FloorServerFixture server(m_home.file("floor.sock"));
        server.replyWith("{\"status\":{\"state\":\"held\",\"holder\":\"a1\"}}\n");
        glow::GlowApp overlay(server.path(), m_home.file("bin"));
        overlay.start();
        const auto glowPanel = [&]() -> const OverlayPanel& { return *overlay.glowPanels().front(); };
        const auto glowPanels = [&] { return int(overlay.glowPanels().size()); };
        const int screens = int(QGuiApplication::screens().size());
        const auto hudPanel = [&]() -> const OverlayPanel& { return *overlay.hudPanels().front(); };
        QTRY_VERIFY(glowPanel().isVisible() && hudPanel().isVisible());
        QVERIFY(glowPanel().translucent() && hudPanel().translucent());

        QCOMPARE(glowPanels(), 8 * screens);
        const int before = overlay.rebuildCount();
        overlay.compositorChanged(false);
        QCOMPARE(glowPanels(), screens);
        QVERIFY(overlay.edgeGlows().empty());
        QCOMPARE(glowPanel().geometry(), QGuiApplication::screens().front()->geometry());
        for (const OverlayPanel* panel : { &glowPanel(), &hudPanel() }) {
            QVERIFY(!panel->translucent());
            QVERIFY(panel->isVisible());
            QVERIFY(!panel->mask().isEmpty());
        }
        QCOMPARE(glowPanel().mask(), static_cast<const glow::ScreenEdgeGlow*>(glowPanel().content())->lineRegion());
        QVERIFY(!glowPanel().mask().contains(glowPanel().rect().center()));
        overlay.compositorChanged(false);
        QCOMPARE(overlay.rebuildCount(), before + 1); // told twice, built once

        overlay.compositorChanged(true);
        QVERIFY(!glowPanel().translucent() && glowPanel().isVisible());
        QTRY_VERIFY(glowPanel().translucent());
        QCOMPARE(glowPanels(), 8 * screens);
        for (const OverlayPanel* panel : overlay.glowPanels())
            QVERIFY(panel->isVisible() && panel->mask().isEmpty());
        QVERIFY(hudPanel().translucent() && hudPanel().isVisible());
    }

    void trayMenu()
    {
        writeStandInViewer();
        glow::GlowApp overlay(QString(), m_home.file("bin"));
        overlay.start();
        QMenu* menu = overlay.statusItem()->menu();
        QStringList texts;
        QStringList keys;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            keys << action->shortcut().toString();
        }
        QCOMPARE(texts, QStringList({ "Tellwick", "-", "Send what I said", "Clear live transcript", "Voice history", "-", "Quit" }));
        QCOMPARE(keys, QStringList({ "", "", "Ctrl+S", "Ctrl+K", "Ctrl+H", "", "Ctrl+Q" }));
        QVERIFY(!menu->actions().front()->isEnabled());
        QCOMPARE(glow::StatusItem::kTitle, QStringLiteral("\u25CC"));
        QVERIFY(!glow::StatusItem::titleIcon().availableSizes().isEmpty());

        menu->actions()[2]->trigger();
        QCOMPARE(m_home.read(".quillet-tts/listen_stop"), QByteArray("stop"));
        menu->actions()[3]->trigger();
        QCOMPARE(m_home.read(".quillet-tts/listen_clear"), QByteArray("clear"));
        menu->actions()[4]->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_home.read("bin/starts.log"), QByteArray("started\n"), testing::kProcessStartMs);
        QTRY_VERIFY(!glow::HistoryLauncher::viewerRunning()); // gone before the next test looks

        QTimer::singleShot(0, menu->actions()[6], &QAction::trigger);
        QCOMPARE(runUntilQuit(), 0);
    }

    // The key equivalents shown beside the items work while the menu is
    // open, which is the only time the overlay has the keyboard: the menu
    // closes and the command runs.
    void trayMenuKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+S sends what was said") << int(Qt::Key_S) << "listen_stop";
        QTest::newRow("Ctrl+K clears the live transcript") << int(Qt::Key_K) << "listen_clear";
        QTest::newRow("Ctrl+H opens the voice history") << int(Qt::Key_H) << "viewer";
        QTest::newRow("Ctrl+Q quits") << int(Qt::Key_Q) << "quit";
        QTest::newRow("Ctrl+J, bound to nothing") << int(Qt::Key_J) << "";
    }

    void trayMenuKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, effect);
        writeStandInViewer();
        for (const char* file : { ".quillet-tts/listen_stop", ".quillet-tts/listen_clear", "bin/starts.log" })
            QFile::remove(m_home.file(file));
        glow::GlowApp overlay(QString(), m_home.file("bin"));
        overlay.start();
        QMenu* menu = overlay.statusItem()->menu();
        menu->popup(QPoint(200, 200));
        QTRY_VERIFY(menu->isVisible());

        const auto press = [menu, key] { QTest::keyClick(menu, Qt::Key(key), Qt::ControlModifier); };
        if (effect == "quit") {
            QTimer::singleShot(0, menu, press);
            QCOMPARE(runUntilQuit(), 0);
            return;
        }
        press();
        QCOMPARE(menu->isVisible(), effect.isEmpty());
        QCOMPARE(m_home.read(".quillet-tts/listen_stop"), QByteArray(effect == "listen_stop" ? "stop" : ""));
        QCOMPARE(m_home.read(".quillet-tts/listen_clear"), QByteArray(effect == "listen_clear" ? "clear" : ""));
        if (effect == "viewer") {
            QTRY_COMPARE_WITH_TIMEOUT(m_home.read("bin/starts.log"), QByteArray("started\n"), testing::kProcessStartMs);
            QTRY_VERIFY(!glow::HistoryLauncher::viewerRunning());
        }
        menu->hide();
    }

    // On a Wayland session the overlay runs on XWayland, whatever Qt was
    // asked for; without XWayland it says so and ends instead of opening
    // ordinary windows.
    void waylandSession_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("no XWayland") << QString() << false;
        QTest::newRow("no XWayland, Qt asked for wayland") << "wayland" << false;
        QTest::newRow("no XWayland, Qt asked for wayland;xcb") << "wayland;xcb" << false;
        QTest::newRow("XWayland, Qt asked for wayland") << "wayland" << true;
    }

    void waylandSession()
    {
        QFETCH(QString, platform);
        QFETCH(bool, xwayland);
        if (xwayland && qEnvironmentVariableIsEmpty("DISPLAY")) {
            if (qEnvironmentVariableIntValue("TELLWICK_REQUIRE_DISPLAY") == 1)
                QFAIL("no X display, and the test script promised one");
            QSKIP("needs an X display");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WAYLAND_DISPLAY", "wayland-tw-test");
        environment.remove("QT_QPA_PLATFORM");
        if (!platform.isEmpty())
            environment.insert("QT_QPA_PLATFORM", platform);
        if (!xwayland)
            environment.remove("DISPLAY");
        QProcess glow;
        glow.setProcessEnvironment(environment);
        glow.start(QStringLiteral(TELLWICK_BIN "/TellwickGlow"), { m_home.path() + "/floor.sock" });
        QVERIFY(glow.waitForStarted(5000));
        if (xwayland) {
            // Running on the X display: still there a while later.
            QVERIFY(!glow.waitForFinished(1500));
            glow.terminate();
            QVERIFY(glow.waitForFinished(5000));
            QVERIFY(!glow.readAllStandardError().contains("no XWayland"));
        } else {
            QVERIFY(glow.waitForFinished(10000));
            QCOMPARE(glow.exitCode(), 1);
            QVERIFY2(glow.readAllStandardError().contains("no XWayland"), "no message on stderr");
        }
    }

private:
    // Where the overlay looks for the history viewer: a stand-in that notes
    // its start and ends at once. Until it is gone, and reaped, the overlay
    // takes it for a running viewer and starts no other.
    void writeStandInViewer()
    {
        m_home.writeExecutable("bin/TellwickHistory", "#!/bin/bash\necho started >> \"$(dirname \"$0\")/starts.log\"\n");
    }

    // Runs the event loop until something quits the application: 0 then, 1
    // when nothing has after two seconds.
    static int runUntilQuit()
    {
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        timeout.start(2000);
        return QCoreApplication::exec();
    }

    testing::TestHome m_home;
};

QTEST_MAIN(GlowShellTest)
#include "tst_glow_shell.moc"
