#include "Tellwick/spend/AccountStrip.h"
#include "Tellwick/spend/BigSpend.h"
#include "Tellwick/spend/ByModelPanel.h"
#include "Tellwick/spend/ClaudeMascot.h"
#include "Tellwick/spend/FlipClock.h"
#include "Tellwick/spend/OverviewPanel.h"
#include "Tellwick/spend/SparklinePanel.h"
#include "Tellwick/spend/SpendHeader.h"
#include "Tellwick/spend/SpendHomeView.h"
#include "paint/Animation.h"
#include "paint/Fonts.h"
#include "support/TestHome.h"
#include "support/HttpFixture.h"
#include "support/ModelHarness.h"

#include <QDir>
#include <QLayout>
#include <QTest>

using tellwick::AppModel;
using tellwick::SpendSnapshot;

namespace {

QString shotsDir()
{
    return testing::screenshotsDir(QStringLiteral("spend"));
}

const QByteArray kActive = R"({"total": 2054.62, "month": 1234.567, "month_key": "2025-06", "today": 18.5, "turns": 25000,
    "live": {"active": true, "rate_per_min": 0.42},
    "by_model": {"claude-opus-4-5": {"cost": 700, "turns": 1}, "claude-sonnet-4-5": {"cost": 400, "turns": 1},
                 "claude-haiku-4-5": {"cost": 100, "turns": 1}, "unknown": {"cost": 34.5, "turns": 1}},
    "history_day": {"2025-05-31": 90, "2025-06-01": 30.5, "2025-06-02": 44, "2025-06-03": 12, "2025-06-04": 51.25,
                    "2025-06-05": 38, "2025-06-06": 22.4, "2025-06-07": 60.1},
    "by_account": [{"flag": "work", "label": "Work · Team", "cost": 900.25, "turns": 1, "current": true},
                   {"flag": "home", "label": "Personal", "cost": 334.32, "turns": 1, "current": false}]})";

QByteArray idleFrom(QByteArray json)
{
    return json.replace(R"("active": true)", R"("active": false)");
}

} // namespace

// The spend home and its parts, rendered offscreen with real meter readings,
// with the sizes the design derives from the window asserted and a PNG of
// each state written to build/screenshots/spend/.
class SpendRenderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tellwick::SpendHomeView> homeWith(testing::ModelHarness& harness, testing::HttpFixture& meter,
                                                      const QByteArray& reading, const QSize& size)
    {
        harness.tokensUrl = meter.url().toString();
        if (!reading.isEmpty()) {
            meter.setDefault({ 200, reading });
            harness.model().fetchSpend();
            if (!QTest::qWaitFor([&] { return harness.model().spendReady(); }, 5000))
                qFatal("the meter fixture never answered");
        }
        auto view = std::make_unique<tellwick::SpendHomeView>(harness.model());
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        view->layout()->activate();
        QTest::qWait(30);
        return view;
    }

    void save(QWidget& view, const QString& name)
    {
        view.grab().save(shotsDir() + "/" + name + QString("-%1x%2.png").arg(view.width()).arg(view.height()));
    }

private slots:
    void initTestCase()
    {
        paint::loadFonts();
        paint::AnimationClock::setInstant(true);
    }

    void derivesSizesFromTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("font");
        QTest::addColumn<double>("card");
        QTest::addColumn<double>("mascot");
        QTest::addColumn<double>("margin");
        QTest::addColumn<double>("panels");
        QTest::newRow("1200x800") << QSize(1200, 800) << 126.0 << 62.4 << 168.0 << 36.0 << 208.0;
        QTest::newRow("500x400") << QSize(500, 400) << 64.0 << 40.0 << 96.0 << 26.0 << 140.0;
        QTest::newRow("2000x1200") << QSize(2000, 1200) << 190.0 << 104.0 << 220.0 << 60.0 << 312.0;
    }

    void derivesSizesFromTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(double, font);
        QFETCH(double, card);
        QFETCH(double, mascot);
        QFETCH(double, margin);
        QFETCH(double, panels);
        testing::HttpFixture meter;
        testing::ModelHarness harness;
        auto view = homeWith(harness, meter, kActive, size);
        QCOMPARE(view->sizes().fontSize, font);
        QCOMPARE(view->sizes().card, card);
        QCOMPARE(view->sizes().mascot, mascot);
        QCOMPARE(view->sizes().sideMargin, margin);
        QCOMPARE(view->sizes().panelLimit, panels);
        QCOMPARE(view->bigSpend()->fontSize(), font);
        QCOMPARE(view->clock()->card(), card);
        QCOMPARE(view->figureMascot()->mascotSize(), mascot);
        QVERIFY(view->panelRow()->height() <= int(panels));
        QCOMPARE(view->header()->x(), int(std::lround(margin)));
        // The clock's date line: never smaller than 11.
        QCOMPARE(view->clock()->dateFontSize(), std::max(0.16 * card, 11.0));
        save(*view, "active");
    }

    void showsEveryState_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("accounts");
        QTest::newRow("waiting") << QByteArray() << "IDLE · NO SPEND" << "idle · no agents, no spend" << 0;
        QTest::newRow("active") << kActive << "CLAUDE CODE ACTIVE" << "+$0.42 / min" << 2;
        QTest::newRow("idle") << idleFrom(kActive) << "IDLE · NO SPEND" << "idle · no agents, no spend" << 2;
        QTest::newRow("active at rate 0") << QByteArray(kActive).replace("0.42", "0") << "CLAUDE CODE ACTIVE" << "+$0.00 / min" << 2;
        QTest::newRow("empty accounts") << QByteArray(kActive).replace(QByteArray(kActive).mid(kActive.indexOf("\"by_account\""), kActive.lastIndexOf(']') - kActive.indexOf("\"by_account\"") + 1), R"("by_account": [])")
                                        << "CLAUDE CODE ACTIVE" << "+$0.42 / min" << 0;
    }

    void showsEveryState()
    {
        QFETCH(QByteArray, reading);
        QFETCH(QString, status);
        QFETCH(QString, badge);
        QFETCH(int, accounts);
        testing::HttpFixture meter;
        testing::ModelHarness harness;
        auto view = homeWith(harness, meter, reading, QSize(1320, 860));
        QCOMPARE(view->header()->statusText(), status);
        QCOMPARE(view->bigSpend()->badgeText(), badge);
        QCOMPARE(view->accountStrip()->isVisible(), accounts > 0);
        QCOMPARE(view->accountStrip()->chipRects().size(), accounts);
        if (reading.isEmpty()) {
            QCOMPARE(view->bigSpend()->dollarsText(), QStringLiteral("0"));
            QCOMPARE(view->bigSpend()->centsText(), QStringLiteral("00"));
        } else {
            QCOMPARE(view->bigSpend()->dollarsText(), QStringLiteral("1 234"));
            QCOMPARE(view->bigSpend()->centsText(), QStringLiteral("57"));
        }
        QCOMPARE(view->figureMascot()->active(), status == "CLAUDE CODE ACTIVE");
        const QString name = QString(QTest::currentDataTag()).replace(' ', '-');
        save(*view, name);
    }
};

QTEST_MAIN(SpendRenderTest)
#include "tst_spend_render.moc"
