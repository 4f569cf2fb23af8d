#include "Tellwick/screens/AdaptiveGridLayout.h"
#include "Tellwick/screens/AuditRow.h"
#include "Tellwick/screens/AuditView.h"
#include "Tellwick/screens/CapsuleButton.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "Tellwick/screens/GlassCard.h"
#include "Tellwick/screens/HomeCards.h"
#include "Tellwick/screens/HomeView.h"
#include "Tellwick/screens/LiveFloorCard.h"
#include "Tellwick/screens/OnboardingView.h"
#include "Tellwick/screens/PromptRow.h"
#include "Tellwick/screens/CopyButton.h"
#include "Tellwick/screens/RevealedView.h"
#include "Tellwick/screens/RootView.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/screens/StatusPill.h"
#include "Tellwick/screens/UpdateBanner.h"
#include "Tellwick/screens/WhatsNewView.h"
#include "paint/Animation.h"
#include "paint/Fonts.h"
#include "support/TestHome.h"
#include "support/FixtureTool.h"
#include "support/ModelHarness.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

using tellwick::AppModel;
using Stage = tellwick::AppModel::Stage;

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
        QTest::qWait(20);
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
        shoot(window, "onboarding");

        QTest::mouseClick(view->promptRow()->copyButton(), Qt::LeftButton);
        shoot(window, "onboarding-copied");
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
        shoot(window, "audit-" + state);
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
        if (state == "banner" || state == "updating") {
            harness.home.installFixture("update-script.py", "resources/tw_update.py");
            harness.home.write("resources/check.out", R"({"available": true, "version": "2.0.0"})");
            harness.home.write("resources/fetch.sleep", "30");
        }
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.2.3");
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        tellwick::ConsoleWindow window(harness.model());
        window.resize(size);
        window.show();
        settle(window);
        auto* home = find<tellwick::HomeView>(&window);
        QTRY_VERIFY(harness.changes.contains(AppModel::Field::Hushed));
        if (state == "banner" || state == "updating")
            QTRY_VERIFY(harness.model().updateAvailable());
        if (state == "updating")
            harness.model().downloadUpdate();
        if (state == "speaking")
            harness.model().speakSample();
        QTRY_VERIFY(!harness.model().historyLine().isEmpty());
        settle(window);

        QCOMPARE(home->statusPill()->label()->text(), pill);
        QCOMPARE(home->actionGrid()->columns(), columns);
        QCOMPARE(home->featureGrid()->columns(), columns);
        QCOMPARE(home->updateBanner()->isVisible(), state == "banner" || state == "updating");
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
        shoot(window, "home-" + state);
        if (state == "online")
            QCOMPARE(home->floorCard()->floorLabel()->text(), QStringLiteral("Ada is speaking now."));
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
        QCOMPARE(inWindow(view->listCard()).width(), 560);
        shoot(window, "whatsnew");
    }
};

QTEST_MAIN(ScreensRenderTest)
#include "tst_screens_render.moc"
