#pragma once

#include "glow/LiveTranscript.h"
#include "glow/VState.h"

#include <QObject>
#include <QString>
#include <QThread>

namespace glow {

class PollWorker;

// The overlay's one link to the voice stack. On a thread of its own it asks
// the floor server who holds the floor (every other 65 ms tick), reads the
// live transcript while the microphone listens, and hands what it learned to
// the main thread, where the three published values change, and are
// announced, only when they really differ.
class Poller : public QObject {
    Q_OBJECT

public:
    static constexpr int kFirstTickMs = 100;
    static constexpr int kTickMs = 65;

    // An empty socket path means no floor server: the state stays idle.
    explicit Poller(QString socketPath, QObject* parent = nullptr);
    ~Poller() override;

    VState state() const { return m_state; }
    QString holderLabel() const { return m_holderLabel; }
    const LiveTranscript& live() const { return m_live; }

    // How many ticks the poll thread has finished, whatever they found. A
    // tick queues what it learned for the main thread before it is counted,
    // so once the count is seen, handling the posted events brings every
    // value those ticks published. Tests wait on it instead of on the clock.
    qint64 ticksDone() const;

    QString socketPath() const { return m_socketPath; }
    QString livePath() const { return m_livePath; }

    // The transcript file as it stands now.
    LiveTranscript readLiveTranscript() const;

    // Asks the floor server to let the user talk over the agent. Returns at
    // once; the state changes when the server reports it.
    void sendBarge();

    // Writes one of the voice stack's control files (synchronous, failures
    // ignored).
    void writeControlFile(const QString& name, const QByteArray& content);

    // Where the live transcript is read: TELLWICK_LIVE_FILE when set and not
    // empty, else ~/.quillet-tts/live_transcript.json.
    static QString defaultLivePath();

signals:
    void stateChanged(glow::VState state);
    void holderLabelChanged(const QString& label);
    void liveChanged(const glow::LiveTranscript& live);

private:
    friend class PollWorker;
    // Main thread only: sets what differs, in order, and announces it.
    void publish(VState state, const std::optional<QString>& label, const LiveTranscript& live);

    VState m_state = VState::idle;
    QString m_holderLabel = QStringLiteral("Tellwick");
    LiveTranscript m_live;
    const QString m_socketPath;
    const QString m_livePath;
    QThread m_thread;
    PollWorker* m_worker = nullptr;
};

} // namespace glow
