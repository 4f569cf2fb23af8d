#pragma once

#include "TellwickMeter/SnapshotStore.h"

#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace meter {

// Serves the latest snapshot over HTTP on the loopback interface: GET /
// answers it as JSON; any other method is 405, any other path 404, and a
// request that is not HTTP, too large or too slow is answered 400 (or
// simply closed). Every connection carries one request. Each socket is
// read only when data is there, so a client that sends slowly, sends too
// much or sends nothing holds no one else up: it is cut off when its
// request passes the size cap or its time runs out.
class MeterServer : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxRequestBytes = 16 * 1024;
    static constexpr int kRequestTimeoutMs = 3000;
    static constexpr int kMaxConnections = 256;

    explicit MeterServer(const SnapshotStore& store, QObject* parent = nullptr);

    // Listens on 127.0.0.1 at the port (0 picks a free one). False with the
    // reason in errorString() when the port cannot be had.
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void accept();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& type,
                const QByteArray& body, const QByteArray& extraHeaders = {});

    const SnapshotStore& m_store;
    QTcpServer m_server;
    int m_open = 0;
};

} // namespace meter
