#include "Tellwick/spend/SpendFmt.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace SpendFmt = tellwick::SpendFmt;

class SpendFmtTest : public QObject {
    Q_OBJECT

private slots:
    void formatsMoney_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("rate");

        QTest::newRow("zero") << 0.0 << "$0.00" << "$0.00";
        QTest::newRow("half") << 0.5 << "$0.50" << "$0.50";
        QTest::newRow("five") << 5.0 << "$5.00" << "$5.00";
        QTest::newRow("42.1") << 42.1 << "$42.10" << "$42.10";
        QTest::newRow("thousand") << 1000.0 << "$1 000.00" << "$1000.00";
        QTest::newRow("1234.5") << 1234.5 << "$1 234.50" << "$1234.50";
        QTest::newRow("millions") << 1234567.891 << "$1 234 567.89" << "$1234567.89";
        QTest::newRow("never rounds up") << 999.999 << "$999.99" << "$1000.00";
        QTest::newRow("under a cent") << 0.004 << "$0.00" << "$0.00";
        QTest::newRow("half a cent") << 0.005 << "$0.01" << "$0.01";
        QTest::newRow("999 999.996") << 999999.996 << "$999 999.99" << "$1000000.00";
        QTest::newRow("negative") << -1234.5 << "$-1 234.50" << "$-1234.50";
        QTest::newRow("small negative") << -0.25 << "$-0.25" << "$-0.25";
        QTest::newRow("2^63") << 9223372036854775808.0 << "$9 223 372 036 854 775 808.00" << "$9223372036854775808.00";
        QTest::newRow("1e20") << 1e20 << "$100 000 000 000 000 000 000.00" << "$100000000000000000000.00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "$—.00" << "$inf";
        QTest::newRow("nan") << std::nan("") << "$—.00" << "$nan";
    }

    void formatsMoney()
    {
        QFETCH(double, amount);
        QFETCH(QString, money);
        QFETCH(QString, rate);
        QCOMPARE(SpendFmt::money(amount), money);
        QCOMPARE(SpendFmt::rate(amount), rate);
    }

    void splitsDollarsAndCents()
    {
        QCOMPARE(SpendFmt::dollars(1234.567), QStringLiteral("1 234"));
        QCOMPARE(SpendFmt::cents(1234.567), QStringLiteral("57"));
        QCOMPARE(SpendFmt::cents(0.005), QStringLiteral("01"));
        QCOMPARE(SpendFmt::cents(0.996), QStringLiteral("99"));
        QCOMPARE(SpendFmt::dollars(0.996), QStringLiteral("0"));
    }

    void formatsCounts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("25000") << qint64(25000) << "25 000";
        QTest::newRow("1234567") << qint64(1234567) << "1 234 567";
        QTest::newRow("negative") << qint64(-1000) << "-1 000";
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << "9 223 372 036 854 775 808";
    }

    void formatsCounts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(SpendFmt::count(count), text);
    }

    // The user's locale must not change a single character.
    void ignoresTheLocale()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        const QString money = SpendFmt::money(1234.5);
        const QString rate = SpendFmt::rate(0.42);
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(saved);
        QCOMPARE(money, QStringLiteral("$1 234.50"));
        QCOMPARE(rate, QStringLiteral("$0.42"));
    }

    void namesModels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("alpha-2-5") << "alpha-2-5" << "Alpha 2.5";
        QTest::newRow("beta") << "beta" << "Beta";
        QTest::newRow("dashes around") << "--beta--7" << "Beta 7";
        QTest::newRow("unknown") << "unknown" << "Unknown";
        QTest::newRow("empty") << "" << "Unknown";
        QTest::newRow("only dashes") << "---" << "---";
        QTest::newRow("Unknown stays") << "Unknown" << "Unknown";
        QTest::newRow("rest unchanged") << "claude-opus-4-5" << "Claude opus.4.5";
        QTest::newRow("digit first") << "4o-mini" << "4o mini";
        QTest::newRow("sharp s grows") << "ßeta-1" << "SSeta 1";
        QTest::newRow("astral first character") << QStringLiteral("\U0001D4B6x") << QStringLiteral("\U0001D4B6x");
    }

    void namesModels()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(SpendFmt::modelName(key), name);
    }
};

QTEST_GUILESS_MAIN(SpendFmtTest)
#include "tst_spendfmt.moc"
