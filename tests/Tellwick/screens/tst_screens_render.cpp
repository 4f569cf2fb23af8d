#include "Tellwick/screens/AdaptiveGridLayout.h"
#include "Tellwick/screens/AuditRow.h"
#include "Tellwick/screens/AuditView.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "Tellwick/screens/GlassCard.h"
#include "Tellwick/screens/HomeCards.h"
#include "Tellwick/screens/HomeView.h"
#include "Tellwick/screens/LiveFloorCard.h"
#include "Tellwick/screens/LoginStartCard.h"
#include "Tellwick/screens/OnboardingView.h"
#include "Tellwick/screens/PromptRow.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/RevealedView.h"
#include "Tellwick/screens/RootView.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/screens/StatusDot.h"
#include "Tellwick/screens/StatusPill.h"
#include "Tellwick/screens/ToggleSwitch.h"
#include "Tellwick/screens/UpdateBanner.h"
#include "Tellwick/screens/WhatsNewView.h"
#include "Tellwick/screens/Wordmark.h"
#include "paint/Animation.h"
#include "paint/Fonts.h"
#include "support/TestHome.h"
#include "support/FixtureTool.h"
#include "support/ModelHarness.h"
#include "support/PixelProbe.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

using tellwick::AppModel;
using Stage = tellwick::AppModel::Stage;
using testing::boundsOf;
using testing::countPixels;
using testing::describe;
using testing::near;

namespace {

QString shotsDir()
{
    return testing::screenshotsDir(QStringLiteral("render"));
}

template <typename T>
T* find(QWidget* root)
{
    T* found = root->findChild<T*>();
    if (!found)
        qFatal("no %s on screen", T::staticMetaObject.className());
    return found;
}

// Geometry of a widget in the window's coordinates.
QRect inWindow(QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The console's colours as the reviewed pictures show them: the backdrop's
// navy at the leading corners, dark green at the trailing foot and teal at
// the top middle; the frost of titles; the cyan and mint of the signal.
const QColor kRim(12, 30, 42);
const QColor kFoot(12, 28, 27);
const QColor kLit(26, 78, 75);
const QColor kFrost(244, 247, 251);
const QColor kCyan(51, 204, 255);
const QColor kMint(64, 242, 128);

bool isSignal(const QColor& c)
{
    return c.hsvHue() >= 130 && c.hsvHue() <= 205 && c.hsvSaturation() >= 120 && c.value() >= 150;
}
bool isMint(const QColor& c)
{
    return c.hsvHue() >= 130 && c.hsvHue() <= 160 && c.hsvSaturation() >= 120 && c.value() >= 150;
}
bool isCyan(const QColor& c)
{
    return c.hsvHue() >= 180 && c.hsvHue() <= 205 && c.hsvSaturation() >= 120 && c.value() >= 150;
}
bool isRed(const QColor& c)
{
    return c.red() > c.green() + 80 && c.red() > c.blue() + 80;
}
bool isFrost(const QColor& c)
{
    return c.hsvSaturation() < 40 && c.value() > 200;
}
bool isDarkInk(const QColor& c)
{
    return c.value() < 60;
}

// The backdrop shows at the window's corners and top middle.
void checkBackdrop(const QImage& shot)
{
    const QRect r = shot.rect();
    const QList<QPair<QPoint, QColor>> probes { { QPoint(5, 5), kRim }, { QPoint(5, r.bottom() - 5), kRim },
                                                { QPoint(r.right() - 5, r.bottom() - 5), kFoot },
                                                { QPoint(r.center().x(), 60), kLit } };
    for (const auto& [at, colour] : probes) {
        QVERIFY2(near(shot.pixelColor(at), colour, 6),
                 qPrintable(QStringLiteral("backdrop at %1,%2: %3").arg(at.x()).arg(at.y()).arg(describe(shot.pixelColor(at)))));
    }
}

// "Tell" in frost, "wick" in the signal gradient, cyan at its leading end
// and mint at its trailing end.
void checkWordmark(const QImage& shot, const QRect& mark)
{
    QVERIFY(countPixels(shot, QRect(mark.left(), mark.top(), mark.width() * 2 / 5, mark.height()), isFrost) > 50);
    const QRect wick = boundsOf(shot, mark, isSignal);
    QVERIFY(wick.width() > mark.width() / 3);
    const QRect lead(wick.left(), wick.top(), 6, wick.height());
    const QRect tail(wick.right() - 5, wick.top(), 6, wick.height());
    QVERIFY2(countPixels(shot, lead, isCyan) > 0, qPrintable("no cyan at the start of the mark: " + describe(testing::meanColour(shot, lead))));
    QVERIFY2(countPixels(shot, tail, isMint) > 0, qPrintable("no mint at the end of the mark: " + describe(testing::meanColour(shot, tail))));
    QCOMPARE(countPixels(shot, lead, isMint), 0);
    QCOMPARE(countPixels(shot, tail, isCyan), 0);
}

// A primary pill: cyan at its leading cap, mint at its trailing one, dark
// words between; dimmed while it cannot be pressed.
void checkPrimaryPill(const QImage& shot, const QRect& pill, bool enabled)
{
    const int radius = pill.height() / 2;
    const QColor lead = shot.pixelColor(pill.left() + radius, pill.top() + 4);
    const QColor tail = shot.pixelColor(pill.right() - radius, pill.top() + 4);
    QCOMPARE(near(lead, kCyan, 30), enabled);
    QCOMPARE(near(tail, kMint, 30), enabled);
    QVERIFY2(lead.hsvHue() > tail.hsvHue() + 20, qPrintable(describe(lead) + " to " + describe(tail)));
    if (enabled)
        QVERIFY(countPixels(shot, pill.adjusted(radius, 6, -radius, -6), isDarkInk) > 20);
}

// A glass card is lighter than the backdrop beside it.
void checkGlassCard(const QImage& shot, const QRect& card)
{
    const QColor inside = testing::meanColour(shot, QRect(card.left() + 8, card.bottom() - 14, 6, 6));
    const QColor outside = testing::meanColour(shot, QRect(card.left() - 14, card.bottom() - 14, 6, 6));
    QVERIFY2(inside.value() > outside.value() + 8, qPrintable(describe(inside) + " on " + describe(outside)));
}

} // namespace

// Every console screen rendered offscreen in each of its states, at the
// default and at the minimum window size, with the geometry the design fixes
// asserted and a PNG of each written to build/screenshots/render/.
class ScreensRenderTest : public QObject {
    Q_OBJECT

private:
    double m_now = 1000;

    void settle(tellwick::ConsoleWindow& window)
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        window.layout();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    QImage shoot(tellwick::ConsoleWindow& window, const QString& name)
    {
        settle(window);
        const QImage image = window.grab().toImage();
        image.save(shotsDir() + "/" + name + QString("-%1x%2.png").arg(window.width()).arg(window.height()));
        return image;
    }

    static void prepareTool(testing::ModelHarness& harness, const QByteArray& status)
    {
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("status", status);
        tool.answer("history", "voice history: 42 utterances from 3 agents, 5 unheard\n");
        tool.answer("check", "[READY]\nfloor: up\nvoice: neural\nmic: ready\n");
        tool.answer("floorcheck", "floorcheck: FAIL\n");
        tool.delay("say", 30);
    }

private slots:
    void initTestCase()
    {
        paint::loadFonts();
        QVERIFY2(paint::haveInter(), "the Inter font is needed (fonts-inter)");
        paint::AnimationClock::setInstant(true);
        paint::AnimationClock::setManualTime([this] { return m_now; });
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(1320, 860);
        QTest::newRow("minimum") << QSize(900, 660);
    }

    void onboarding_data() { sizes_data(); }
    void onboarding()
    {
        QFETCH(QSize, size);
        testing::ModelHarness harness;
        tellwick::ConsoleWindow window(harness.model());
        window.resize(size);
        window.show();
        settle(window);
        auto* view = find<tellwick::OnboardingView>(&window);

        const QRect card = inWindow(view->stepsCard());
        QCOMPARE(card.width(), 560);
        QVERIFY2(std::abs(card.left() - (size.width() - card.right() - 1)) <= 1, "the steps card is centred");
        const QRect copy = inWindow(view->promptRow()->copyButton());
        QVERIFY2(copy.right() > card.right() - 40, "the copy button sits at the trailing end of the prompt row");
        QVERIFY(view->allDoneButton()->isEnabled());
        const QImage shot = shoot(window, "onboarding");
        checkBackdrop(shot);
        checkWordmark(shot, inWindow(find<tellwick::Wordmark>(view)));
        checkGlassCard(shot, card);
        checkPrimaryPill(shot, inWindow(view->allDoneButton()), true);
        // The prompt in mint only once copied, with "Copied" in mint.
        const auto mintIn = [&](const QImage& image, const QRect& area) { return countPixels(image, area, isMint); };
        QVERIFY(mintIn(shot, inWindow(view->promptRow()->promptLabel())) > 50);
        QCOMPARE(mintIn(shot, copy), 0);

        QTest::mouseClick(view->promptRow()->copyButton(), Qt::LeftButton);
        QVERIFY(mintIn(shoot(window, "onboarding-copied"), copy.adjusted(3, 3, -3, -3)) > 20);
    }

    void audit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        for (const char* state : { "running", "failed" }) {
            QTest::newRow(qPrintable(QString("default ") + state)) << QSize(1320, 860) << state;
            QTest::newRow(qPrintable(QString("minimum ") + state)) << QSize(900, 660) << state;
        }
    }

    void audit()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        testing::ModelHarness harness;
        prepareTool(harness, "floor: free\n");
        if (state == "running")
            testing::FixtureTool(harness.home.resources() + "/skill/bin").delay("check", 30);
        tellwick::ConsoleWindow window(harness.model());
        window.resize(size);
        window.show();
        settle(window);
        harness.model().startAudit();
        settle(window);
        auto* view = find<tellwick::AuditView>(&window);
        if (state == "failed")
            QTRY_VERIFY(!harness.model().auditing());
        settle(window);

        QCOMPARE(inWindow(view->checksCard()).width(), 560);
        QCOMPARE(view->rows().size(), 6);
        QCOMPARE(view->backButton()->isVisible(), state == "failed");
        QCOMPARE(view->headline()->text(), state == "running" ? QStringLiteral("Checking everything is wired and the floor is working…")
                                                              : QStringLiteral("Not quite ready yet."));
        const QImage shot = shoot(window, "audit-" + state);
        checkBackdrop(shot);
        checkGlassCard(shot, inWindow(view->checksCard()));
        // Each line's mark: a spinner while running; mint for a pass and red
        // for a failure once decided (the failing tool passes lines 2 to 4).
        for (int i = 0; i < view->rows().size(); ++i) {
            const QRect mark = inWindow(view->rows()[i]->mark());
            const bool decided = state == "failed";
            const bool ok = i >= 2 && i <= 4;
            QCOMPARE(countPixels(shot, mark, isMint) > 10, decided && ok);
            QCOMPARE(countPixels(shot, mark, isRed) > 10, decided && !ok);
            QVERIFY(countPixels(shot, inWindow(view->rows()[i]), isFrost) > 50);
        }
    }

    void home_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<int>("columns");
        const QList<QPair<QString, QString>> states {
            { "online", "Voice is live" }, { "offline", "Starting…" }, { "hushed", "Quiet" },
            { "speaking", "Voice is live" }, { "updating", "Voice is live" }, { "banner", "Voice is live" },
            { "install by hand", "Voice is live" },
        };
        for (const auto& s : states) {
            QTest::newRow(qPrintable("default " + s.first)) << QSize(1320, 860) << s.first << s.second << 4;
            QTest::newRow(qPrintable("minimum " + s.first)) << QSize(900, 660) << s.first << s.second << 3;
        }
        QTest::newRow("1104 wide") << QSize(1104, 760) << "online" << "Voice is live" << 4;
        QTest::newRow("1103 wide") << QSize(1103, 760) << "online" << "Voice is live" << 3;
    }

    void home()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        QFETCH(QString, pill);
        QFETCH(int, columns);

        testing::ModelHarness harness;
        prepareTool(harness, state == "offline" ? QByteArray()
                             : state == "hushed" ? QByteArray("floor: free\npresent: Ada\nhushed\n")
                                                 : QByteArray("floor: holder: Ada\npresent: Ada, Bob\n"));
        const bool banner = state == "banner" || state == "updating" || state == "install by hand";
        if (banner) {
            harness.home.installFixture("update-script.py", "resources/tw_update.py");
            harness.home.write("resources/check.out", R"({"available": true, "version": "2.0.0"})");
            harness.home.write("resources/fetch.sleep", state == "updating" ? "30" : "0");
        }
        // A desktop without a package installer: the banner gives the command.
        const QString package = harness.home.write("Downloads/tellwick_2.0.0_amd64.deb", "x");
        harness.home.write("resources/fetch.out", "Verified update at: " + package.toUtf8() + "\n");
        harness.packageInstaller = false;
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.2.3");
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        tellwick::ConsoleWindow window(harness.model());
        window.resize(size);
        window.show();
        settle(window);
        auto* home = find<tellwick::HomeView>(&window);
        QTRY_VERIFY(harness.changes.contains(AppModel::Field::Hushed));
        if (banner)
            QTRY_VERIFY(harness.model().updateAvailable());
        if (state == "updating" || state == "install by hand")
            harness.model().downloadUpdate();
        if (state == "install by hand")
            QTRY_VERIFY(!harness.model().updating());
        if (state == "speaking")
            harness.model().speakSample();
        QTRY_VERIFY(!harness.model().historyLine().isEmpty());
        settle(window);

        QCOMPARE(home->statusPill()->label()->text(), pill);
        QCOMPARE(home->actionGrid()->columns(), columns);
        QCOMPARE(home->featureGrid()->columns(), columns);
        QCOMPARE(home->updateBanner()->isVisible(), banner);
        QCOMPARE(home->updateBanner()->copyButton()->isVisible(), state == "install by hand");
        QCOMPARE(home->floorCard()->testButton()->isEnabled(), state != "speaking");
        QCOMPARE(home->floorCard()->testButton()->text(), state == "speaking" ? "Speaking…" : "Test the voice");
        QCOMPARE(home->floorCard()->hushButton()->text(), state == "hushed" ? "Resume" : "Quiet all");
        if (state == "updating") {
            QVERIFY(!home->updateBanner()->downloadButton()->isEnabled());
            QCOMPARE(home->updateBanner()->downloadButton()->text(), QStringLiteral("Working…"));
        }
        // The cards fill the columns from the leading edge; the first card of
        // each grid is as wide as a column.
        const int inner = home->scrollArea()->viewport()->width() - 56;
        const int column = (inner - 16 * (columns - 1)) / columns;
        QVERIFY(std::abs(home->historyCard()->width() - column) <= 1);
        const QImage shot = shoot(window, "home-" + state);
        checkBackdrop(shot);
        checkWordmark(shot, inWindow(find<tellwick::Wordmark>(home)));
        // The status dot in mint while the stack is online, grey otherwise.
        const QColor dot = shot.pixelColor(inWindow(home->statusPill()->dot()).center());
        QVERIFY2(near(dot, kMint, 20) == (state != "offline"), qPrintable(describe(dot)));
        checkPrimaryPill(shot, inWindow(home->floorCard()->testButton()), state != "speaking");
        QVERIFY(countPixels(shot, inWindow(home->floorCard()->floorLabel()), isFrost) > 50);
        checkGlassCard(shot, inWindow(home->historyCard()));
        if (state == "banner")
            checkPrimaryPill(shot, inWindow(home->updateBanner()->downloadButton()), true);
        if (state == "install by hand") {
            // The command shows whole, in the banner and on the updates card,
            // and neither runs past its card.
            const QString line = "Verified. To install it, run: sudo apt-get install '" + package + "'";
            QCOMPARE(home->updateBanner()->subtitle()->text(), line);
            QCOMPARE(home->updatesCard()->textLabel()->text(), line);
            const QList<QPair<QWidget*, QWidget*>> placed { { home->updateBanner()->subtitle(), home->updateBanner() },
                                                            { home->updatesCard()->textLabel(), home->updatesCard() } };
            for (const auto& [text, card] : placed) {
                const QRect r = inWindow(text);
                QVERIFY2(inWindow(card).contains(r),
                         qPrintable(QString("text at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
            }
            const QRect copy = inWindow(home->updateBanner()->copyButton());
            QVERIFY(copy.right() < inWindow(home->updateBanner()->downloadButton()).left());
            QVERIFY(countPixels(shot, copy, isFrost) > 20);
            // Copy puts the command, and only the command, on the clipboard.
            const int clicks = harness.clicks;
            QTest::mouseClick(home->updateBanner()->copyButton(), Qt::LeftButton);
            QCOMPARE(QGuiApplication::clipboard()->text(), "sudo apt-get install '" + package + "'");
            QVERIFY(home->updateBanner()->copyButton()->copied());
            QCOMPARE(harness.clicks, clicks + 1);
        }
        if (state == "online")
            QCOMPARE(home->floorCard()->floorLabel()->text(), QStringLiteral("Ada is speaking now."));
    }

    // The start at login on the console home, where the package installed
    // it: a third card beside history and updates, its switch lit and the
    // knob at the trailing end while on, glass with the knob at the leading
    // end while off, and the focus ring round it when Tab reaches it.
    void loginStart_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        QTest::newRow("on") << QSize(1320, 860) << "on";
        QTest::newRow("off") << QSize(1320, 860) << "off";
        QTest::newRow("focused") << QSize(1320, 860) << "focused";
        QTest::newRow("minimum, off") << QSize(900, 660) << "off";
    }

    void loginStart()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        testing::ModelHarness harness;
        prepareTool(harness, "floor: free\npresent: Ada\n");
        harness.home.write("xdg/autostart/tellwick-voice.desktop", "[Desktop Entry]\nType=Application\nName=Tellwick Voice\nExec=true\n");
        if (state == "off")
            harness.home.write(".config/autostart/tellwick-voice.desktop", "[Desktop Entry]\nHidden=true\n");
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.2.3");
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        tellwick::ConsoleWindow window(harness.model());
        window.resize(size);
        window.show();
        settle(window);
        auto* home = find<tellwick::HomeView>(&window);
        tellwick::LoginStartCard* card = home->loginStartCard();
        tellwick::ToggleSwitch* toggle = card->toggle();
        if (state == "focused") {
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            toggle->setFocus(Qt::TabFocusReason);
        }
        QTRY_VERIFY(!harness.model().historyLine().isEmpty());
        const QImage shot = shoot(window, "home-login-" + state);

        const bool on = state != "off";
        QVERIFY(card->isVisible());
        QCOMPARE(toggle->isChecked(), on);
        QCOMPARE(card->stateLabel()->text(), on ? QStringLiteral("On") : QStringLiteral("Off"));
        QVERIFY(card->textLabel()->text().contains(on ? "you log in" : "when you open Tellwick"));
        // Beside the history card, as wide as it.
        QCOMPARE(inWindow(card).top(), inWindow(home->historyCard()).top());
        QVERIFY(std::abs(card->width() - home->historyCard()->width()) <= 1);
        checkGlassCard(shot, inWindow(card));

        const QRect track = inWindow(toggle).adjusted(4, 4, -4, -4);
        const QRectF knob = tellwick::ToggleSwitch::knobRect(toggle->size(), on).translated(inWindow(toggle).topLeft());
        const QColor knobColour = shot.pixelColor(knob.center().toPoint());
        QVERIFY2(isFrost(knobColour) == on, qPrintable(describe(knobColour)));
        // The track's far end from the knob: the signal while on, glass
        // (no signal at all) while off.
        const QRect farEnd = on ? QRect(track.left() + 4, track.center().y() - 2, 6, 4)
                                : QRect(track.right() - 10, track.center().y() - 2, 6, 4);
        QCOMPARE(countPixels(shot, farEnd, isSignal) > 10, on);
        if (on)
            QVERIFY2(countPixels(shot, farEnd, isCyan) > 0, "the lit track starts in cyan");
        // The knob itself is one flat colour, whichever the track.
        QCOMPARE(countPixels(shot, knob.toAlignedRect().adjusted(3, 3, -3, -3), isSignal), 0);
        // The ring: white just outside the track, on its long sides.
        const QRect above(track.left() + 12, track.top() - 3, track.width() - 24, 2);
        const bool ring = countPixels(shot, above, [](const QColor& c) { return c.value() > 235 && c.hsvSaturation() < 30; }) > 10;
        QCOMPARE(ring, state == "focused");
    }

    void whatsNew_data() { sizes_data(); }
    void whatsNew()
    {
        QFETCH(QSize, size);
        testing::ModelHarness harness;
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.0.0");
        tellwick::ConsoleWindow window(harness.model());
        window.resize(size);
        window.show();
        settle(window);
        QCOMPARE(harness.model().stage(), Stage::WhatsNew);
        auto* view = find<tellwick::WhatsNewView>(&window);
        const QRect card = inWindow(view->listCard());
        QCOMPARE(card.width(), 560);
        const QImage shot = shoot(window, "whatsnew");
        checkBackdrop(shot);
        checkWordmark(shot, inWindow(find<tellwick::Wordmark>(view)));
        checkGlassCard(shot, card);
        checkPrimaryPill(shot, inWindow(view->continueButton()), true);
        // A mint tick before each of the six lines, in the card's leading strip.
        const QList<QRect> ticks = [&] {
            QList<QRect> found;
            const QRect strip(card.left(), card.top(), 60, card.height());
            for (int y = strip.top(); y <= strip.bottom(); ++y) {
                const bool mint = countPixels(shot, QRect(strip.left(), y, strip.width(), 1), isMint) > 0;
                if (mint && (found.isEmpty() || found.last().bottom() < y - 2))
                    found.append(QRect(strip.left(), y, strip.width(), 1));
                else if (mint)
                    found.last().setBottom(y);
            }
            return found;
        }();
        QCOMPARE(ticks.size(), 6);
    }
};

QTEST_MAIN(ScreensRenderTest)
#include "tst_screens_render.moc"
