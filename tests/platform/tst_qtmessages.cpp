#include "platform/QtMessages.h"

#include <QTest>

class QtMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void letsOnlyRealFaultsThrough_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no sound server") << int(QtWarningMsg) << QByteArray("default")
                                         << "PulseAudioService: pa_context_connect() failed" << false;
        QTest::newRow("no file manager") << int(QtWarningMsg) << QByteArray("default")
                                         << "Unable to detect a launcher for 'file:///home/a/x'" << false;
        QTest::newRow("no runtime folder") << int(QtWarningMsg) << QByteArray("default")
                                           << "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-a'" << false;
        QTest::newRow("a Qt category") << int(QtWarningMsg) << QByteArray("qt.multimedia.ffmpeg") << "no device" << false;
        QTest::newRow("our own warning") << int(QtWarningMsg) << QByteArray("default")
                                         << "Could not save /home/a/.tellwick/.onboarded: No space left on device" << true;
        QTest::newRow("an unknown warning") << int(QtWarningMsg) << QByteArray("default") << "QPainter::begin: failed" << true;
        QTest::newRow("critical from Qt") << int(QtCriticalMsg) << QByteArray("qt.qpa.xcb") << "could not connect" << true;
        QTest::newRow("no category") << int(QtWarningMsg) << QByteArray() << "something" << true;
    }

    void letsOnlyRealFaultsThrough()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, message);
        QFETCH(bool, shown);
        QCOMPARE(platform::showsQtMessage(QtMsgType(type), category.isNull() ? nullptr : category.constData(), message), shown);
    }
};

QTEST_GUILESS_MAIN(QtMessagesTest)
#include "tst_qtmessages.moc"
