#pragma once

#include "voicestack/floor/FinishedUtterance.h"
#include "voicestack/floor/Floor.h"
#include "voicestack/floor/FloorProtocol.h"
#include "voicestack/floor/FloorServer.h"
#include "voicestack/floor/Listening.h"
#include "voicestack/floor/MicCheck.h"
#include "voicestack/floor/VoiceThread.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace voicestack {

class BargeWatch;
class FloorConnection;

struct FloorDaemonOptions {
    QString socketPath;
    // The voice stack's folder (~/.quillet-tts), where the overlay's control
    // files appear.
    QString stackFolder;
    // How long the floor check holds the floor, and how long it waits for
    // it when the request names no limit.
    int checkHoldMs = 300;
    double checkWaitSeconds = 10;
    // The longest text the voice is given, in characters: as much as a
    // voice speaks of one text (the daemon sets it from the voice's own
    // limit). Longer texts are cut, and the reply says so.
    qsizetype maxSpokenChars = 4000;
    // The longest a barge the daemon listens through may last: the
    // dictation's own limit, plus the time a configured recognizer has to
    // start and finish. Past it the floor frees itself, whatever hangs.
    int listeningBargeMs = 90 * 1000;
};

// The floor daemon: the floor, its socket, the voice on its own thread, and
// the control files of a barge. Everything but the voice runs on the thread
// that creates it; no timer runs while nothing happens.
class FloorDaemon : public QObject, private FloorEvents {
    Q_OBJECT
public:
    FloorDaemon(std::unique_ptr<Voice> voice, HistorySink history, MicProbe micProbe, FloorDaemonOptions options,
                QObject* parent = nullptr);
    ~FloorDaemon() override;

    // What the daemon listens with; before start().
    void setListening(ListenParts parts) { m_listen = std::move(parts); }

    // Starts listening; unless Ok, error says why not. The caller holds the
    // instance lock for the socket.
    FloorServer::Listen start(QString* error);

    FloorSnapshot snapshot();

    // The user began to speak over the agent's voice: a barge, as the
    // overlay's button makes one, while an agent speaks; nothing otherwise.
    void userSpoke();

signals:
    // Every well-formed request, as it arrives (for tests and traces).
    void requestReceived(const voicestack::FloorProtocol::Request& request);

private:
    struct Pending {
        QPointer<FloorConnection> connection;
        FloorProtocol::Request request;
        QString utteranceId;
        QString text;
        std::optional<qsizetype> cutTo;
        bool granted = false;
        double startedAt = 0;
        qint64 askedMs = 0;
        qint64 grantedMs = 0;
        bool voiceBusyAtGrant = false;
        Spoken spoken;
        // What floorcheck's live probe heard.
        std::optional<MicCheck> heard;
    };
    // Whom the words of a barge go to.
    struct BargeTarget {
        QString agentId;
        QString utteranceId; // the answer the user replies to
        bool interrupted = false; // the barge cut that answer short
    };
    // The dictation of the current barge.
    struct Dictating {
        quint64 generation = 0;
        BargeTarget target;
        QPointer<FloorConnection> client; // a `listen` waiting for the words
    };

    void onConnected(FloorConnection* connection);
    void onRequestLine(FloorConnection* connection, const QByteArray& line);
    void handle(FloorConnection* connection, const FloorProtocol::Request& request);
    void ask(FloorConnection* connection, const FloorProtocol::Request& request);
    void check(FloorConnection* connection);
    BargeTarget bargeTarget(const QString& agentId, const QString& replyTo) const;
    // False when a barge was already running.
    bool barge(const BargeTarget& target, FloorConnection* client);
    void listen(FloorConnection* connection, const FloorProtocol::Request& request);
    void onControlFile(const QString& name);
    void onHeard(quint64 generation, const HeardWords& heard);
    void endDictation(quint64 generation, const QByteArray& reply);
    void probeMicrophone(quint64 ticket);
    void setPlaying(std::optional<quint64> ticket);
    void onSpoken(quint64 ticket, const Spoken& spoken);
    void onHoldOver();
    void armDeadline();
    qint64 now() const { return m_clock.elapsed(); }
    QByteArray finalReply(const Pending& pending, FloorEnd end) const;

    // FloorEvents
    void waiting(quint64 ticket, int ahead) override;
    void granted(quint64 ticket) override;
    void stop(quint64 ticket) override;
    void ended(quint64 ticket, FloorEnd end) override;
    void bargeChanged(bool on) override;

    FloorDaemonOptions m_options;
    HistorySink m_history;
    MicProbe m_micProbe;
    QElapsedTimer m_clock;
    Floor m_floor;
    FloorServer m_server;
    QHash<quint64, Pending> m_pending;
    QTimer m_deadline;
    QTimer m_hold;
    std::optional<quint64> m_holding;
    QPointer<BargeWatch> m_bargeWatch;
    ListenParts m_listen;
    std::optional<Dictating> m_dictating;
    quint64 m_dictations = 0;
    // Who spoke last, for a barge while nobody speaks.
    std::optional<BargeTarget> m_lastSpeaker;
    // The say whose voice plays now, as voicePlaying was told.
    std::optional<quint64> m_playing;
    // The last voice probe, for a check that comes while the voice speaks.
    std::optional<std::pair<bool, QString>> m_lastProbe;
    QThreadPool m_micPool;
    // Declared last: destroyed first, so the voice is stopped and its thread
    // joined before anything its results would touch is gone.
    VoiceThread m_voice;
};

} // namespace voicestack
