#include "paint/TextClip.h"

#include <QTest>

class TextClipTest : public QObject {
    Q_OBJECT

private slots:
    void clipsOnCharacterBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("clipped");
        QTest::newRow("short stays whole") << "Ada" << 5 << "Ada";
        QTest::newRow("exactly the limit") << "Adele" << 5 << "Adele";
        QTest::newRow("one over") << "Adeles" << 5 << QStringLiteral("Adel\u2026");
        QTest::newRow("empty") << "" << 5 << "";
        QTest::newRow("no room") << "Ada" << 0 << "";
        // U+1F600 is two UTF-16 units: the cut may not split them.
        QTest::newRow("surrogate pair across the cut") << QStringLiteral("abc\U0001F600def") << 5 << QStringLiteral("abc\u2026");
        QTest::newRow("surrogate pair before the cut") << QStringLiteral("ab\U0001F600def") << 5 << QStringLiteral("ab\U0001F600\u2026");
        // e + combining acute is one character on screen.
        QTest::newRow("combining mark across the cut") << QStringLiteral("abce\u0301fg") << 5 << QStringLiteral("abc\u2026");
        const QString accented = QStringLiteral("e\u0301");
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("accent after the cut") << accented.repeated(4) << 6 << accented.repeated(2) + QChar(0x2026);
        QTest::newRow("surrogate pairs at the cut") << emoji.repeated(4) << 4 << emoji + QChar(0x2026);
        // A letter under a pile of combining marks is cut at a code point
        // rather than dropped whole, never inside a surrogate pair.
        QTest::newRow("one endless grapheme") << "a" + QString(100, QChar(0x0301)) << 60
                                              << "a" + QString(58, QChar(0x0301)) + QChar(0x2026);
        QTest::newRow("endless grapheme of a surrogate pair") << QString(100, QChar(0x0301)).prepend(emoji) << 2
                                                              << QString(QChar(0x2026));
    }

    void clipsOnCharacterBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, clipped);
        QCOMPARE(paint::clipForDisplay(text, limit), clipped);
    }
};

QTEST_GUILESS_MAIN(TextClipTest)
#include "tst_textclip.moc"
