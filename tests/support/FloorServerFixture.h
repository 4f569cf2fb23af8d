#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace testing {

// A real floor server on a Unix socket, on a thread of its own, answering
// every connection as the test scripted it: whole replies, replies in
// pieces, replies without a newline, silence, or bytes without end.
class FloorServerFixture {
public:
    struct Reply {
        QList<QByteArray> chunks;
        int chunkDelayMs = 0;
        bool silent = false;  // reads the request, then never answers
        bool endless = false; // streams bytes without a newline until the client leaves
    };

    // Listens at the path (replacing a stale socket file).
    explicit FloorServerFixture(QString path);
    ~FloorServerFixture();

    bool listening() const { return m_listen >= 0; }
    QString path() const { return m_path; }

    // The reply for the connections from now on.
    void setReply(const Reply& reply);
    void replyWith(const QByteArray& line) { setReply({ { line }, 0, false, false }); }

    int connections() const { return m_connections.load(); }
    QList<QByteArray> requests() const;
    // When each connection came, in milliseconds since the fixture started.
    QList<qint64> arrivals() const;
    qint64 bytesStreamed() const { return m_streamed.load(); }

private:
    void serve();
    void answer(int fd);

    const QString m_path;
    int m_listen = -1;
    int m_wake[2] = { -1, -1 };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_connections { 0 };
    std::atomic<qint64> m_streamed { 0 };
    mutable std::mutex m_mutex;
    Reply m_reply;
    QList<QByteArray> m_requests;
    QList<qint64> m_arrivals;
    std::chrono::steady_clock::time_point m_started;
    std::thread m_thread;
};

} // namespace testing
