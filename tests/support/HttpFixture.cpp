#include "support/HttpFixture.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testing {

HttpFixture::HttpFixture(QObject* parent)
    : QObject(parent)
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the HTTP fixture cannot listen");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QUrl HttpFixture::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void HttpFixture::serve(QTcpSocket* socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Keep-alive connections carry several requests, one after the other.
        for (qsizetype end = buffer->indexOf("\r\n\r\n"); end >= 0; end = buffer->indexOf("\r\n\r\n")) {
            m_requests.append(buffer->left(end));
            buffer->remove(0, end + 4);
            const Answer answer = m_queue.isEmpty() ? m_default : m_queue.takeFirst();
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(answer.delayMs, this, [this, guarded, answer] {
                if (guarded)
                    respond(guarded, answer);
            });
        }
    });
}

void HttpFixture::respond(QTcpSocket* socket, const Answer& answer)
{
    if (answer.hangUp) {
        socket->abort();
        return;
    }
    if (!answer.raw.isEmpty()) {
        socket->write(answer.raw);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Fixture\r\nContent-Type: application/json\r\n";
    if (answer.trickleMs > 0) {
        socket->write(head + "Content-Length: 1000000\r\n\r\n");
        auto* drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(answer.trickleMs);
        return;
    }
    if (answer.endless) {
        socket->write(head + "Connection: close\r\n\r\n");
        auto* drip = new QTimer(socket);
        const QByteArray chunk(256 * 1024, ' ');
        connect(drip, &QTimer::timeout, socket, [socket, chunk] {
            if (socket->bytesToWrite() < 4 * chunk.size())
                socket->write(chunk);
        });
        drip->start(1);
        return;
    }
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    socket->write(head + answer.body);
}

} // namespace testing
