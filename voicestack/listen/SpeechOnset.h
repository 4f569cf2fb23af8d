#pragma once

#include "voicestack/listen/OnsetGate.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace voicestack {

// Watches for the user to start speaking while an agent speaks, so that the
// voice can be interrupted as the overlay's button interrupts it. It records
// the echo canceller's source (where the agent's own voice has been taken
// out) on a thread of its own and runs it through an OnsetGate.
//
// It also records the voice itself, on the monitor of the canceller's sink:
// now and then the canceller lets a syllable of the voice through, and an
// onset that is a copy of what the voice played is no onset (EchoLikeness).
//
// The owner's thread (the daemon's main thread) starts a watch when a voice
// starts and stops it when the voice ends. A watch ends after its first
// signal: speechStarted once the user speaks, or failed with one sentence
// when the source cannot be recorded or goes away (no signal at all when
// stop() came first). Signals are emitted on the owner's thread, never
// after stop() or start() has ended the watch they belong to.
class SpeechOnset : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // `source` is the echo canceller's source by name (empty: the server's
    // default source); `voiceMonitor` the monitor of the sink the voice
    // plays on (EchoCanceller::voiceMonitorName()), or empty to go without.
    explicit SpeechOnset(QString source, QString voiceMonitor = {}, OnsetGate::Settings gate = {},
                         QObject* parent = nullptr);
    // Ends the watch and waits for its thread, which a sound server that
    // stopped answering may hold for a few seconds at most.
    ~SpeechOnset() override;

    // Starts a watch, ending the one under way.
    void start();
    // Ends the watch at once; its thread winds down on its own.
    void stop();
    bool watching() const { return m_watching; }

signals:
    // The user began to speak: `began` is when the first sample of the
    // speech was captured, on the steady clock (estimated from when the
    // sound arrived, so if anything a little late).
    void speechStarted(std::chrono::steady_clock::time_point began);
    void failed(const QString& sentence);

private:
    struct Watch {
        std::atomic_bool stop { false };
        std::atomic_bool ended { false };
        std::thread thread;
    };

    void run(Watch& watch, quint64 number);
    void reapEnded();

    QString m_source;
    QString m_voiceMonitor;
    OnsetGate::Settings m_gate;
    bool m_watching = false;
    quint64 m_number = 0;
    std::vector<std::unique_ptr<Watch>> m_watches;
};

} // namespace voicestack
