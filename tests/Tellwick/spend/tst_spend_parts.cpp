#include "Tellwick/spend/BigSpend.h"
#include "Tellwick/spend/ByModelPanel.h"
#include "Tellwick/spend/ClaudeMascot.h"
#include "Tellwick/spend/FlipCardFace.h"
#include "Tellwick/spend/FlipClock.h"
#include "Tellwick/spend/FlipUnit.h"
#include "Tellwick/spend/OverviewPanel.h"
#include "Tellwick/spend/SparklinePanel.h"
#include "Tellwick/spend/TickPlayer.h"
#include "paint/Animation.h"
#include "paint/Fonts.h"

#include <QPainter>
#include <QTest>

using tellwick::ByModelPanel;
using tellwick::SparklinePanel;
using tellwick::SpendSnapshot;

namespace {

SpendSnapshot withModels(const QList<double>& costs)
{
    SpendSnapshot snap;
    for (int i = 0; i < costs.size(); ++i)
        snap.byModel.insert(QStringLiteral("model-%1").arg(i), { costs[i], 1 });
    return snap;
}

} // namespace

// The spend home's parts as pure functions of their inputs, driven by an
// injected clock: the panels' lists and bars, the flip clock's cards and
// ticks, the mascot's bob.
class SpendPartsTest : public QObject {
    Q_OBJECT

private:
    double m_now = 1000;

private slots:
    void initTestCase()
    {
        paint::loadFonts();
        paint::AnimationClock::setManualTime([this] { return m_now; });
    }

    void keepsTheFiveDearestModels()
    {
        const auto rows = ByModelPanel::rows(withModels({ 3, 9, 5, 8, 4, 7, 6 }));
        QCOMPARE(rows.size(), 5);
        QList<double> costs;
        for (const auto& row : rows)
            costs.append(row.second);
        QCOMPARE(costs, (QList<double> { 9, 8, 7, 6, 5 }));
        const double scale = ByModelPanel::scale(rows);
        QCOMPARE(ByModelPanel::barWidth(9, scale, 180), 180.0);
        QCOMPARE(ByModelPanel::barWidth(5, scale, 180), 100.0);
        QVERIFY(ByModelPanel::rows(std::nullopt).isEmpty());
        QVERIFY(ByModelPanel::rows(SpendSnapshot {}).isEmpty());
    }

    void sizesModelBars_data()
    {
        QTest::addColumn<QList<double>>("costs");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<double>>("widths");
        QTest::newRow("a zero next to ten") << QList<double> { 10, 0 } << 10.0 << QList<double> { 200, 4 };
        QTest::newRow("all zero") << QList<double> { 0, 0 } << 0.0001 << QList<double> { 4, 4 };
        QTest::newRow("negative") << QList<double> { 5, -5 } << 5.0 << QList<double> { 200, 4 };
    }

    void sizesModelBars()
    {
        QFETCH(QList<double>, costs);
        QFETCH(double, scale);
        QFETCH(QList<double>, widths);
        const auto rows = ByModelPanel::rows(withModels(costs));
        QCOMPARE(ByModelPanel::scale(rows), scale);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(ByModelPanel::barWidth(rows[i].second, ByModelPanel::scale(rows), 200), widths[i]);
    }

    void picksThisMonthsDays()
    {
        SpendSnapshot snap;
        snap.monthKey = "2025-06";
        snap.historyDay = { { "2025-06-10", 3 }, { "2025-05-31", 9 }, { "2025-06-02", 1 }, { "2025-07-01", 5 } };
        QCOMPARE(SparklinePanel::dayValues(snap), (QList<double> { 1, 3 }));
        snap.monthKey = "1999-01";
        QVERIFY(SparklinePanel::dayValues(snap).isEmpty());
        QVERIFY(SparklinePanel::dayValues(std::nullopt).isEmpty());
    }

    void laysOutDayBars_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<QRectF>>("bars");
        const QRectF body(0, 0, 300, 90);
        // Three bars: spacing 300/3 × 0.25 = 25, width (300 - 50) / 3.
        const double w = 250.0 / 3;
        QTest::newRow("1, 0, 3") << QList<double> { 1, 0, 3 }
                                 << QList<QRectF> { QRectF(0, 60, w, 30), QRectF(w + 25, 88, w, 2), QRectF(2 * (w + 25), 0, w, 90) };
        QTest::newRow("one day spans all") << QList<double> { 4 } << QList<QRectF> { QRectF(0, 0, 300, 90) };
        QTest::newRow("all zero") << QList<double> { 0, 0 } << QList<QRectF> { QRectF(0, 88, 131.25, 2), QRectF(168.75, 88, 131.25, 2) };
    }

    void laysOutDayBars()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<QRectF>, bars);
        const QList<QRectF> laid = SparklinePanel::bars(values, QRectF(0, 0, 300, 90));
        QCOMPARE(laid.size(), bars.size());
        for (int i = 0; i < bars.size(); ++i) {
            QVERIFY2(std::abs(laid[i].left() - bars[i].left()) < 1e-6 && std::abs(laid[i].width() - bars[i].width()) < 1e-6
                         && std::abs(laid[i].top() - bars[i].top()) < 1e-6 && std::abs(laid[i].height() - bars[i].height()) < 1e-6,
                     qPrintable(QString("bar %1: %2,%3 %4x%5").arg(i).arg(laid[i].left()).arg(laid[i].top()).arg(laid[i].width()).arg(laid[i].height())));
        }
    }

    void showsTheOverview()
    {
        auto values = [](const std::optional<SpendSnapshot>& snap, bool active) {
            QStringList texts;
            for (const auto& cell : tellwick::OverviewPanel::cells(snap, active))
                texts.append(cell.value);
            return texts;
        };
        QCOMPARE(values(std::nullopt, false), (QStringList { "$0.00", "$0.00", "idle", "0" }));
        SpendSnapshot snap;
        snap.live.ratePerMin = 0.004;
        QCOMPARE(values(snap, true)[2], QStringLiteral("$0.00/min"));
        snap.live.ratePerMin = 5;
        QCOMPARE(values(snap, false)[2], QStringLiteral("idle"));
    }

    void readsTheClock_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("date");
        QTest::newRow("afternoon, 24-hour") << QDateTime(QDate(2025, 6, 3), QTime(13, 5, 7)) << "130507" << "MARDI 3 JUIN 2025";
        QTest::newRow("midnight") << QDateTime(QDate(2026, 2, 1), QTime(0, 0, 0)) << "000000" << "DIMANCHE 1 FÉVRIER 2026";
        QTest::newRow("august") << QDateTime(QDate(2026, 8, 15), QTime(23, 59, 59)) << "235959" << "SAMEDI 15 AOÛT 2026";
    }

    void readsTheClock()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, digits);
        QFETCH(QString, date);
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(tellwick::FlipClock::digitsFor(moment), digits);
        QCOMPARE(tellwick::FlipClock::dateLineFor(moment.date()), date);
        QLocale::setDefault(saved);
    }

    // 09:59:59 to 10:00:00: every card flips, and the 45 ms rule lets one
    // tick sound. A card's angle follows the two 0.16 s halves.
    void flipsEveryChangedCardWithOneTick()
    {
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
        tellwick::TickPlayer ticks;
        ticks.setClock([this] { return m_now; });
        int heard = 0;
        ticks.setListener([&](tellwick::TickPlayer::Sound) { ++heard; });
        int asked = 0;

        tellwick::FlipClock clock;
        clock.setTick([&] {
            ++asked;
            ticks.playTick();
        });
        clock.setCard(50);
        clock.setDate(QDateTime(QDate(2025, 6, 3), QTime(9, 59, 59)));
        clock.show();
        QCOMPARE(asked, 0); // first shown: no flip, no tick
        QCOMPARE(clock.unit(0).digit(), QChar('0'));

        clock.setDate(QDateTime(QDate(2025, 6, 3), QTime(10, 0, 0)));
        QCOMPARE(asked, 6);
        QCOMPARE(heard, 1);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(clock.unit(i).value(), QString("100000")[i]);
        QCOMPARE(clock.unit(5).digit(), QChar('9')); // still the old face while folding away

        m_now += 0.08;
        const double folding = clock.angle(5);
        QVERIFY2(folding > 0 && folding < 45, "ease-in: less than half way after half the time");
        m_now += 0.081;
        QCOMPARE(clock.unit(5).digit(), QChar('9'));
        QVERIFY(clock.angle(5) < -80); // swapped, edge-on from the other side
        QCOMPARE(clock.unit(5).digit(), QChar('0'));
        m_now += 0.08;
        const double unfolding = clock.angle(5);
        QVERIFY2(unfolding > -45 && unfolding < 0, "ease-out: more than half way back after half the time");
        m_now += 0.1;
        QCOMPARE(clock.angle(5), 0.0);
        QVERIFY(!clock.unit(5).animating(m_now));

        // One second later only the seconds card flips.
        m_now += 1;
        clock.setDate(QDateTime(QDate(2025, 6, 3), QTime(10, 0, 1)));
        QCOMPARE(asked, 7);
        QCOMPARE(heard, 2);
    }

    // A folding card is drawn in bands of a few rows, which keeps Qt from
    // waking its worker threads on every frame of a flip: the bands meet
    // without a seam, a gap or a doubled row, whatever the fold and the
    // pixel ratio, and the card looks exactly as drawn in one piece.
    void foldsInBandsWithoutASeam_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("dpr");
        QTest::newRow("folding away") << 35.0 << 1.0;
        QTest::newRow("nearly edge-on") << 84.0 << 1.0;
        QTest::newRow("unfolding") << -50.0 << 1.0;
        QTest::newRow("unfolding, 2x") << -20.0 << 2.0;
        QTest::newRow("folding away, 1.25x") << 12.0 << 1.25;
    }

    void foldsInBandsWithoutASeam()
    {
        QFETCH(double, angle);
        QFETCH(double, dpr);
        const qreal size = 104; // the largest card: its face is 200 rows high
        const QRectF card(30, 30, size, 1.42 * size);
        const QSize pixels = (QSizeF(size + 60, 1.42 * size + 60) * dpr).toSize();
        const auto canvas = [&] {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            return image;
        };
        tellwick::FlipCardFace faces;
        QImage banded = canvas();
        {
            QPainter painter(&banded);
            painter.setRenderHint(QPainter::Antialiasing);
            faces.paint(painter, card, '7', angle, dpr);
        }
        QImage whole = canvas();
        {
            const QRectF target(card.topLeft() - tellwick::FlipCardFace::cardRect(size).topLeft(),
                                tellwick::FlipCardFace::imageSize(size));
            const QPolygonF from({ QPointF(0, 0), QPointF(target.width(), 0), QPointF(target.width(), target.height()),
                                   QPointF(0, target.height()) });
            QTransform transform;
            QVERIFY(QTransform::quadToQuad(from, tellwick::FlipCardFace::project(target, card.center(), card.height(), angle),
                                           transform));
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(transform, true);
            painter.drawImage(QRectF(QPointF(0, 0), target.size()), faces.face(size, '7', dpr));
        }
        QVERIFY(!whole.isNull());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                differing += banded.pixel(x, y) != whole.pixel(x, y);
        }
        QCOMPARE(differing, 0);
    }

    void quickChangesEndOnTheLatestDigit()
    {
        tellwick::FlipUnit unit;
        unit.setValue('1', {});
        unit.appear();
        for (char digit : { '2', '3', '4', '5', '6' }) {
            unit.setValue(QChar(digit), {});
            m_now += 0.1;
            unit.angleAt(m_now);
        }
        m_now += 1;
        QCOMPARE(unit.angleAt(m_now), 0.0);
        QCOMPARE(unit.digit(), QChar('6'));
    }

    void sizesTheMascot()
    {
        QCOMPARE(tellwick::ClaudeMascot::frameSize(120), QSizeF(120, 112));
        QVERIFY(std::abs(tellwick::ClaudeMascot::frameSize(22).height() - 20.5333) < 1e-3);
        const QRectF bounds = tellwick::ClaudeMascot::bodyPath(120).boundingRect();
        QCOMPARE(bounds, QRectF(0, 4, 120, 94));
        QCOMPARE(tellwick::ClaudeMascot::glowRadius(true), 18.0);
        QCOMPARE(tellwick::ClaudeMascot::glowOpacity(false), 0.25);
    }

    // Idle, it rests; active, it rises 3.5 % of its size in 0.62 s and keeps
    // moving; idle again, it is back at rest within 0.3 s.
    void bobsWhileActive()
    {
        QWidget parent;
        tellwick::ClaudeMascot mascot(&parent);
        mascot.setMascotSize(200);
        parent.show();
        QCOMPARE(mascot.rise(m_now), 0.0);
        mascot.setActive(true);
        QCOMPARE(mascot.rise(m_now), 0.0);
        QVERIFY(std::abs(mascot.rise(m_now + 0.62) - 7.0) < 1e-9);
        QVERIFY(mascot.rise(m_now + 0.93) < 7.0 && mascot.rise(m_now + 0.93) > 0);
        QVERIFY(std::abs(mascot.rise(m_now + 1.24)) < 1e-9);
        m_now += 0.31;
        const double midway = mascot.rise(m_now);
        QVERIFY(midway > 0);
        mascot.setActive(false);
        QCOMPARE(mascot.rise(m_now), midway);
        QCOMPARE(mascot.rise(m_now + 0.3), 0.0);
    }

    // The mascot sleeps between the moments its drawn figure moves by a
    // pixel, instead of checking every 16 ms: the moments it finds are every
    // move a fine sampling of its path finds, each within a millisecond,
    // through a whole bob and through settling down.
    void findsEveryMoveOfTheFigure_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("settling");
        QTest::addColumn<int>("moves");
        // 3.5 % of 168 is 5.88: six pixels up and six down per 1.24 s.
        QTest::newRow("beside the figure") << 168.0 << false << 12;
        // 0.77 of a pixel: one up, one down.
        QTest::newRow("in the badge") << 22.0 << false << 2;
        QTest::newRow("settling from the top") << 168.0 << true << 6;
    }

    void findsEveryMoveOfTheFigure()
    {
        QFETCH(double, size);
        QFETCH(bool, settling);
        QFETCH(int, moves);
        QWidget parent;
        tellwick::ClaudeMascot mascot(&parent);
        mascot.setMascotSize(size);
        parent.show();
        mascot.setActive(true);
        QVERIFY(mascot.waitingToMove());
        double from = m_now;
        double to = m_now + 2 * tellwick::ClaudeMascot::kBobSeconds;
        if (settling) {
            m_now += tellwick::ClaudeMascot::kBobSeconds;
            mascot.setActive(false);
            from = m_now;
            to = m_now + tellwick::ClaudeMascot::kSettleSeconds;
        }

        QList<double> sampled;
        for (double at = from; at <= to; at += 0.0001) {
            if (mascot.pixelLift(at) != mascot.pixelLift(at - 0.0001))
                sampled.append(at);
        }
        QList<double> found;
        for (double at = mascot.nextMoveAfter(from); at < to; at = mascot.nextMoveAfter(at))
            found.append(at);
        QCOMPARE(found.size(), moves);
        QCOMPARE(sampled.size(), moves);
        for (int i = 0; i < moves; ++i)
            QVERIFY2(found[i] >= sampled[i] - 0.0002 && found[i] <= sampled[i] + 0.0011,
                     qPrintable(QString("move %1 at %2, found at %3").arg(i).arg(sampled[i] - from).arg(found[i] - from)));

        // At rest, nothing is scheduled.
        if (settling) {
            m_now = to + 0.01;
            QTRY_VERIFY(!mascot.waitingToMove());
            QCOMPARE(mascot.pixelLift(m_now), 0.0);
        }
    }

    void rollsTheFigureToTheNewValue()
    {
        tellwick::BigSpend big;
        SpendSnapshot snap;
        snap.month = 1234.567;
        big.setSnapshot(snap, true);
        QCOMPARE(big.dollarsText(), QStringLiteral("1 234"));
        QCOMPARE(big.centsText(), QStringLiteral("57"));
        QCOMPARE(big.badgeText(), QStringLiteral("+$0.00 / min"));
        snap.month = 1240;
        big.setSnapshot(snap, false);
        QCOMPARE(big.dollarsText(), QStringLiteral("1 240"));
        QCOMPARE(big.badgeText(), QStringLiteral("idle · no agents, no spend"));
    }

    // A figure built again (back from the console tab, entering the home)
    // rolled up from 0 each time. Only a changed amount may roll.
    void showsTheFirstFigureAtOnce()
    {
        SpendSnapshot snap;
        snap.month = 812.5;
        tellwick::BigSpend waiting;
        waiting.setSnapshot(std::nullopt, false);
        waiting.setSnapshot(snap, true);
        tellwick::BigSpend rebuilt;
        rebuilt.setSnapshot(snap, true);
        for (tellwick::BigSpend* big : { &waiting, &rebuilt }) {
            QCOMPARE(big->dollarsText(), QStringLiteral("812"));
            QVERIFY(!big->rolling());
            big->setSnapshot(snap, true);
            QVERIFY(!big->rolling());
        }
        snap.month = 900;
        rebuilt.setSnapshot(snap, true);
        QVERIFY(rebuilt.rolling());
    }
};

QTEST_MAIN(SpendPartsTest)
#include "tst_spend_parts.moc"
