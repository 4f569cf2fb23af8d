#pragma once

#include "glow/LiveTranscript.h"
#include "glow/VState.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <optional>

namespace glow {

class Poller;

// The poller's half that lives on the poll thread: the tick, the blocking
// socket exchange and the file reads. It is the only source of the values
// the poller publishes, so it keeps its own copy of what it last handed over
// instead of reading the main thread's.
class PollWorker : public QObject {
    Q_OBJECT

public:
    PollWorker(QString socketPath, QString livePath, Poller* target);

    // On the poll thread: the first tick comes kFirstTickMs later.
    void start();
    void stop();

    // How many ticks have finished; read from any thread.
    qint64 ticksDone() const { return m_ticksDone.load(); }

    // What one tick concluded.
    struct Outcome {
        VState state = VState::idle;
        std::optional<QString> label; // only when the label is to be published
        LiveTranscript live;
    };
    // The tick's decision, given the tick number, the values published so
    // far, and where the answers come from. Preview mode (a state word in
    // TW_GLOW_PREVIEW_STATE) never touches the socket.
    static Outcome decide(qint64 tickNumber, VState current, const QString& currentLabel,
                          const QString& socketPath, const QString& livePath);

private:
    void tick();

    const QString m_socketPath;
    const QString m_livePath;
    Poller* const m_target;
    QTimer* m_timer = nullptr;
    qint64 m_tickCount = 0;
    std::atomic<qint64> m_ticksDone { 0 };
    VState m_sentState = VState::idle;
    QString m_sentLabel;
    LiveTranscript m_sentLive;
};

} // namespace glow
