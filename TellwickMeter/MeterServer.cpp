#include "TellwickMeter/MeterServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace meter {

namespace {

const char* const kBufferProperty = "tellwickRequest";

} // namespace

MeterServer::MeterServer(const SnapshotStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_server(this) // a child, so that it moves along to the server's thread
{
    m_server.setMaxPendingConnections(kMaxConnections);
    connect(&m_server, &QTcpServer::newConnection, this, &MeterServer::accept);
}

bool MeterServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void MeterServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Bound to 127.0.0.1 already; the check keeps it so if that changes.
        if (!socket->peerAddress().isLoopback() || m_open >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        socket->setReadBufferSize(kMaxRequestBytes + 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        // Whatever state the exchange is in, the connection ends in time.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kRequestTimeoutMs);
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void MeterServer::readRequest(QTcpSocket* socket)
{
    if (socket->property("tellwickAnswered").toBool()) {
        socket->readAll(); // a client that goes on talking is not listened to
        return;
    }
    QByteArray request = socket->property(kBufferProperty).toByteArray();
    request += socket->read(kMaxRequestBytes + 1 - request.size());
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (request.size() > kMaxRequestBytes) {
            answer(socket, 431, "Request Header Fields Too Large", "text/plain; charset=utf-8", "request too large\n");
            return;
        }
        socket->setProperty(kBufferProperty, request);
        return;
    }

    // Request line: METHOD SP TARGET SP HTTP/1.x
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || parts[0].isEmpty() || parts[1].isEmpty()) {
        answer(socket, 400, "Bad Request", "text/plain; charset=utf-8", "bad request\n");
        return;
    }
    if (parts[0] != "GET") {
        answer(socket, 405, "Method Not Allowed", "text/plain; charset=utf-8", "only GET\n", "Allow: GET\r\n");
        return;
    }
    QByteArray path = parts[1];
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    if (path != "/") {
        answer(socket, 404, "Not Found", "text/plain; charset=utf-8", "not found\n");
        return;
    }
    const auto snapshot = m_store.latest();
    if (!snapshot) {
        answer(socket, 503, "Service Unavailable", "text/plain; charset=utf-8", "the first scan is not done yet\n",
               "Retry-After: 1\r\n");
        return;
    }
    answer(socket, 200, "OK", "application/json", *snapshot);
}

void MeterServer::answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& type,
                         const QByteArray& body, const QByteArray& extraHeaders)
{
    socket->setProperty("tellwickAnswered", true);
    socket->setProperty(kBufferProperty, QVariant());
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + type + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n";
    response += extraHeaders;
    response += "\r\n";
    response += body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace meter
