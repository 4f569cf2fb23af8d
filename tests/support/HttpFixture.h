#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace testing {

// A real HTTP server on loopback that answers each request as the test
// scripted it: normal answers, error statuses, garbage, slow or endless
// bodies, or no answer at all.
class HttpFixture : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // Waits this long before answering.
        int delayMs = 0;
        // Closes the connection without a word.
        bool hangUp = false;
        // Keeps sending body bytes without end (no Content-Length).
        bool endless = false;
        // Sent as it is instead of a built response.
        QByteArray raw;
        // Above zero: sends one body byte this often, for ever, so that the
        // transfer never goes idle.
        int trickleMs = 0;
    };

    explicit HttpFixture(QObject* parent = nullptr);

    QUrl url() const;
    // Answers used in order, one per request; then the default one.
    void enqueue(const Answer& answer) { m_queue.append(answer); }
    void setDefault(const Answer& answer) { m_default = answer; }

    int requests() const { return m_requests.size(); }
    // The raw head of each request (request line and headers).
    const QList<QByteArray>& requestHeads() const { return m_requests; }

private:
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer m_server;
    QList<Answer> m_queue;
    Answer m_default;
    QList<QByteArray> m_requests;
};

} // namespace testing
