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
#include "support/PixelProbe.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QLayout>
#include <QTest>

using tellwick::AppModel;
using tellwick::SpendSnapshot;
using testing::boundsOf;
using testing::countPixels;
using testing::describe;
using testing::near;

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

// The colours of the spend home, as the reviewed pictures show them: the
// near-black ground, the clay and peach of the figure, the paper of the flip
// cards and the lighter coal of the panels.
const QColor kGround(19, 20, 19);
const QColor kPanel(27, 28, 27);
const QColor kPeach(246, 180, 156);
const QColor kClay(217, 117, 87);
const QColor kCardTop(248, 247, 244);

// Clay, peach and the darker clays of text and bars.
bool isWarm(const QColor& c)
{
    return c.hsvHue() >= 5 && c.hsvHue() <= 30 && c.hsvSaturation() >= 60 && c.value() >= 120;
}

// The faces of the flip cards: near white, whatever the shade of the fold.
bool isCardFace(const QColor& c)
{
    return c.hsvSaturation() < 20 && c.value() > 200;
}

bool isInk(const QColor& c)
{
    return c.value() < 80;
}

// Grey text on the dark ground, light and unsaturated.
bool isGreyText(const QColor& c)
{
    return c.hsvSaturation() < 60 && c.value() > 90;
}

QRect inView(const QWidget* widget, const QWidget* view)
{
    return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
}

// Runs of columns of an area holding pixels that pass the test, split where
// at least `gap` columns hold none.
QList<QRect> columnRuns(const QImage& image, const QRect& area, const testing::PixelTest& test, int gap)
{
    QList<QRect> runs;
    for (int x = area.left(); x <= area.right(); ++x) {
        const QRect column = boundsOf(image, QRect(x, area.top(), 1, area.height()), test);
        if (column.isNull())
            continue;
        if (!runs.isEmpty() && runs.last().right() >= x - gap)
            runs.last() |= column;
        else
            runs.append(column);
    }
    return runs;
}

// The brightest pixel of an area that passes the test.
QColor brightest(const QImage& image, const QRect& area, const testing::PixelTest& test)
{
    QColor best;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (test(c) && (!best.isValid() || c.value() > best.value()))
                best = c;
        }
    }
    return best;
}

QByteArray idleFrom(QByteArray json)
{
    return json.replace(R"("active": true)", R"("active": false)");
}

// Counts the paint events of the widgets it watches, by name.
class PaintCounter : public QObject {
public:
    void watch(const QString& name, QWidget* widget)
    {
        m_names.insert(widget, name);
        widget->installEventFilter(this);
    }
    QStringList painted() const
    {
        QStringList names(m_painted.begin(), m_painted.end());
        names.sort();
        return names;
    }
    void clear() { m_painted.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_names.contains(watched))
            m_painted.insert(m_names.value(watched));
        return false;
    }

private:
    QHash<QObject*, QString> m_names;
    QSet<QString> m_painted;
};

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
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("the spend home never showed");
        view->layout()->activate();
        QCoreApplication::processEvents();
        return view;
    }

    // What the spend home's picture must show, probed where its parts are:
    // the ground and the warm line at the top, six paper cards with dark
    // digits, the dollars in a gradient from peach at the top to clay at the
    // baseline, a clay rate badge and status only while agents work, the
    // current account in clay, and the panels lighter than the ground, with
    // clay bars once readings have come.
    void checkPixels(tellwick::SpendHomeView& view, bool active, bool readings, bool accounts)
    {
        const QImage shot = view.grab().toImage();
        QCOMPARE(shot.devicePixelRatio(), 1.0);
        const QRect all = shot.rect();
        for (const QPoint& at : { QPoint(5, 10), QPoint(all.right() - 5, all.bottom() - 5), QPoint(all.center().x(), all.bottom() - 5) })
            QVERIFY2(near(shot.pixelColor(at), kGround, 6), qPrintable(describe(shot.pixelColor(at))));
        QVERIFY2(near(shot.pixelColor(all.center().x(), 0), QColor(118, 69, 52), 12), qPrintable(describe(shot.pixelColor(all.center().x(), 0))));

        // The clock: six faces, a colon's width between the pairs.
        const QRect clock = inView(view.clock(), &view);
        const QList<QRect> cards = columnRuns(shot, clock, isCardFace, 3);
        QCOMPARE(cards.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const QRect& card = cards[i];
            QVERIFY2(std::abs(card.width() - view.clock()->card()) <= 2, qPrintable(QString::number(card.width())));
            const QColor top = testing::meanColour(shot, QRect(card.left() + card.width() / 4, card.top() + 3, card.width() / 2, 3));
            QVERIFY2(near(top, kCardTop, 10), qPrintable(describe(top)));
            QVERIFY2(countPixels(shot, card.adjusted(4, 4, -4, -4), isInk) > card.width(), "a digit on the card");
        }
        const int pairGap = cards[1].left() - cards[0].right();
        QVERIFY(cards[2].left() - cards[1].right() > 2 * pairGap);
        QVERIFY(cards[4].left() - cards[3].right() > 2 * pairGap);

        // The dollars: the top rows of warm pixels belong to the tallest
        // glyphs, the dollars' digits. The first of them is the run of warm
        // columns, over the digits' height, that holds the first pixels of
        // the top rows; it is followed down to the baseline.
        const QRect big = inView(view.bigSpend(), &view);
        const QRect warm = boundsOf(shot, big, isWarm);
        QVERIFY(!warm.isNull());
        const int crownX = columnRuns(shot, QRect(big.left(), warm.top(), big.width(), 4), isWarm, 2).first().left();
        const int digitsHeight = int(view.bigSpend()->fontSize() * 0.7);
        QRect digit;
        for (const QRect& run : columnRuns(shot, QRect(big.left(), warm.top(), big.width(), digitsHeight), isWarm, 2)) {
            if (run.left() <= crownX && run.right() >= crownX)
                digit = run;
        }
        QVERIFY(!digit.isNull());
        int bottom = warm.top();
        for (int y = warm.top(); y <= big.bottom() && y <= bottom + 6; ++y) {
            if (countPixels(shot, QRect(digit.left(), y, digit.width(), 1), isWarm) > 0)
                bottom = y;
        }
        QVERIFY2(bottom - warm.top() > view.bigSpend()->fontSize() / 2, "a digit as tall as the figure");
        const QColor crown = brightest(shot, QRect(digit.left(), warm.top(), digit.width(), 4), isWarm);
        const QColor foot = brightest(shot, QRect(digit.left(), bottom - 3, digit.width(), 4), isWarm);
        QVERIFY2(near(crown, kPeach, 22), qPrintable("top of the figure " + describe(crown)));
        QVERIFY2(near(foot, kClay, 22), qPrintable("foot of the figure " + describe(foot)));

        // The badge below the figure and the header's status: clay while
        // agents work, grey otherwise.
        const QRect badge(big.left(), bottom + 10, big.width(), big.bottom() - bottom - 10);
        QCOMPARE(countPixels(shot, badge, isWarm) > 30, active);
        QVERIFY(countPixels(shot, badge, isWarm) > 30 || countPixels(shot, badge, isGreyText) > 30);
        const QRect header = inView(view.header(), &view);
        const QRect status(header.left() + header.width() / 2, header.top(),
                           inView(view.header()->consoleButton(), &view).left() - header.left() - header.width() / 2, header.height());
        QCOMPARE(countPixels(shot, status, isWarm) > 30, active);
        QCOMPARE(countPixels(shot, status, isGreyText) > 30, !active);

        // The accounts: the current one in clay.
        if (view.accountStrip()->isVisible())
            QCOMPARE(countPixels(shot, inView(view.accountStrip(), &view), isWarm) > 30, accounts);

        // The panels: lighter coal than the ground; clay bars with readings,
        // the waiting words without.
        for (QWidget* panel : { static_cast<QWidget*>(view.overview()), static_cast<QWidget*>(view.byModel()),
                                static_cast<QWidget*>(view.sparkline()) }) {
            const QRect r = inView(panel, &view);
            const QColor inside = shot.pixelColor(r.center().x(), r.bottom() - 6);
            QVERIFY2(near(inside, kPanel, 5) || isWarm(inside), qPrintable(describe(inside)));
        }
        const QRect bars = inView(view.sparkline(), &view);
        QCOMPARE(countPixels(shot, bars, isWarm) > bars.width() * 10, readings);
        QVERIFY(countPixels(shot, inView(view.byModel(), &view), isGreyText) > 100);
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

    // The meter is asked every 2.5 s and most readings change little: a
    // reading redraws only the parts whose picture it changes, and one that
    // changes nothing on screen (the same figures again, or a day of last
    // month) draws nothing.
    void redrawsOnlyWhatAReadingChanges_data()
    {
        QTest::addColumn<QByteArray>("reading");
        QTest::addColumn<QStringList>("painted");
        QTest::newRow("the same reading") << kActive << QStringList();
        QTest::newRow("last month's spend") << QByteArray(kActive).replace(R"("2025-05-31": 90)", R"("2025-05-31": 95)")
                                            << QStringList();
        QTest::newRow("the rate") << QByteArray(kActive).replace("0.42", "0.57") << QStringList { "figure", "overview" };
        QTest::newRow("the month") << QByteArray(kActive).replace("1234.567", "1240.5") << QStringList { "figure" };
        QTest::newRow("the cents") << QByteArray(kActive).replace("1234.567", "1234.99") << QStringList { "figure" };
        QTest::newRow("a model's cost") << QByteArray(kActive).replace(R"({"cost": 400,)", R"({"cost": 410,)")
                                        << QStringList { "models" };
        QTest::newRow("today's bar") << QByteArray(kActive).replace("60.1", "61.3") << QStringList { "days" };
        QTest::newRow("an account") << QByteArray(kActive).replace("900.25", "901.25") << QStringList { "accounts" };
        QTest::newRow("the turns") << QByteArray(kActive).replace("25000", "25001") << QStringList { "overview" };
    }

    void redrawsOnlyWhatAReadingChanges()
    {
        QFETCH(QByteArray, reading);
        QFETCH(QStringList, painted);
        testing::HttpFixture meter;
        testing::ModelHarness harness;
        auto view = homeWith(harness, meter, kActive, QSize(1320, 860));
        PaintCounter counter;
        counter.watch("view", view.get());
        counter.watch("header", view->header());
        counter.watch("clock", view->clock());
        counter.watch("figure", view->bigSpend());
        counter.watch("accounts", view->accountStrip());
        counter.watch("overview", view->overview());
        counter.watch("models", view->byModel());
        counter.watch("days", view->sparkline());
        counter.watch("mascot", view->figureMascot());
        counter.watch("badge mascot", view->headerMascot());
        // A corner of the ground, asked for after every other update: once
        // it is drawn, so is everything asked for before it.
        const auto drawn = [&] {
            view->update(0, view->height() - 1, 1, 1);
            return QTest::qWaitFor([&] { return counter.painted().contains("view"); }, 5000);
        };
        QVERIFY(drawn());

        counter.clear();
        const auto readings = harness.changes.count(AppModel::Field::Spend);
        meter.setDefault({ 200, reading });
        harness.model().fetchSpend();
        QTRY_COMPARE(harness.changes.count(AppModel::Field::Spend), readings + 1);
        QVERIFY(drawn());
        QStringList parts = counter.painted();
        parts.removeAll("view");
        QCOMPARE(parts, painted);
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
        checkPixels(*view, status == "CLAUDE CODE ACTIVE", !reading.isEmpty(), accounts > 0);
    }
};

QTEST_MAIN(SpendRenderTest)
#include "tst_spend_render.moc"
