// The meter's HTTP endpoint over a real socket: the one good request, every
// other kind of request, and clients that stall, trickle or flood.
#include "TellwickMeter/MeterServer.h"
#include "platform/SpendSnapshot.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The server runs on a thread of its own, so that the test's blocking
// clients cannot stall it by accident.
struct ServerThread {
    explicit ServerThread(bool scanned = true)
    {
        tellwick::SpendSnapshot snapshot;
        snapshot.total = 12.5;
        snapshot.monthKey = QStringLiteral("2025-06");
        if (scanned)
            store.publish(snapshot.encode());
        server = new meter::MeterServer(store);
        QVERIFY(server->listen(0));
        port = server->port();
        server->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        thread.start();
    }
    ~ServerThread()
    {
        thread.quit();
        thread.wait();
    }
    meter::SnapshotStore store;
    meter::MeterServer* server = nullptr;
    QThread thread;
    quint16 port = 0;
};

std::unique_ptr<QTcpSocket> connectTo(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(3000))
        return nullptr;
    return socket;
}

// Sends the bytes and reads until the server closes; the whole answer.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    auto socket = connectTo(port);
    if (!socket)
        return "no connection";
    socket->write(request);
    socket->waitForBytesWritten(3000);
    QByteArray answer;
    while (socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(3000))
        answer += socket->readAll();
    return answer + socket->readAll();
}

QByteArray statusLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

QByteArray body(const QByteArray& answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

} // namespace

class MeterServerTest : public QObject {
    Q_OBJECT

private slots:
    void servesTheSnapshotOnGetSlash()
    {
        ServerThread meter;
        const QByteArray answer = exchange(meter.port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:8799\r\nAccept: */*\r\n\r\n");
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(answer.contains("\r\nContent-Type: application/json\r\n"));
        QVERIFY(answer.contains("\r\nCache-Control: no-store\r\n"));
        QVERIFY(answer.contains("\r\nContent-Length: " + QByteArray::number(body(answer).size()) + "\r\n"));
        const auto snapshot = tellwick::SpendSnapshot::decode(body(answer));
        QVERIFY(snapshot);
        QCOMPARE(snapshot->total, 12.5);
    }

    void answersOtherRequestsPlainly_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");

        QTest::newRow("query ignored") << QByteArray("GET /?fresh=1 HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("post") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}") << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("head") << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("lower-case get") << QByteArray("get / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 405 Method Not Allowed");
        QTest::newRow("other path") << QByteArray("GET /metrics HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("climbing path") << QByteArray("GET /../../etc/passwd HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("full url") << QByteArray("GET http://127.0.0.1/ HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("not http") << QByteArray("hello there\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("other protocol") << QByteArray("GET / SPDY/3\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("empty request line") << QByteArray("\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\r\n\r\n", 12) << QByteArray("HTTP/1.1 400 Bad Request");
        QTest::newRow("huge header") << QByteArray("GET / HTTP/1.1\r\nX-Pad: " + QByteArray(64 * 1024, 'a'))
                                     << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
    }

    void answersOtherRequestsPlainly()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        ServerThread meter;
        const QByteArray answer = exchange(meter.port, request);
        QCOMPARE(statusLine(answer), status);
        if (!status.contains("200"))
            QVERIFY(answer.contains("Content-Type: text/plain"));
    }

    void aRequestSentInPiecesIsAnsweredWhole()
    {
        ServerThread meter;
        auto socket = connectTo(meter.port);
        QVERIFY(socket);
        for (const char* piece : { "GE", "T / HT", "TP/1.1\r", "\n\r", "\n" }) {
            socket->write(piece);
            socket->waitForBytesWritten(1000);
            QTest::qWait(20);
        }
        QByteArray answer = socket->readAll();
        while (socket->waitForReadyRead(3000))
            answer += socket->readAll();
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    }

    void stalledAndTricklingClientsHoldNoOneUp()
    {
        ServerThread meter;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 50; ++i) {
            idle.push_back(connectTo(meter.port));
            QVERIFY(idle.back());
        }
        auto trickler = connectTo(meter.port);
        trickler->write("GET / HTTP/1.1\r\nX-Slow: ");
        trickler->waitForBytesWritten(1000);

        // Well inside the time the stalled ones are allowed.
        QElapsedTimer timer;
        timer.start();
        const QByteArray answer = exchange(meter.port, "GET / HTTP/1.1\r\n\r\n");
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY2(timer.elapsed() < meter::MeterServer::kRequestTimeoutMs / 2, QByteArray::number(timer.elapsed()));

        // And then their time runs out.
        QVERIFY(idle.front()->state() == QAbstractSocket::ConnectedState);
        QVERIFY(idle.front()->waitForDisconnected(meter::MeterServer::kRequestTimeoutMs + 2000));
        QVERIFY(trickler->state() == QAbstractSocket::UnconnectedState || trickler->waitForDisconnected(2000));
    }

    void listensOnLoopbackOnly()
    {
        ServerThread meter;
        QTcpSocket socket;
        // Any address of this machine that is not 127.0.0.1 must find no one.
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), meter.port);
        QVERIFY(!socket.waitForConnected(1000));
    }

    void answersBusyUntilTheFirstScan()
    {
        ServerThread meter(false);
        const QByteArray answer = exchange(meter.port, "GET / HTTP/1.1\r\n\r\n");
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 503 Service Unavailable"));
        QVERIFY(!tellwick::SpendSnapshot::decode(body(answer)));
    }
};

QTEST_GUILESS_MAIN(MeterServerTest)
#include "tst_meterserver.moc"
