#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

namespace voicestack {

// How one text ended, and what was heard of it.
struct Spoken {
    enum class End { Finished, Cancelled, Failed };
    End end = End::Finished;
    // For Failed: one sentence a user can act on ("The sound server is not
    // running."), never an engine's raw message.
    QString error;
    // A complete WAV file of what was played, for the history's clip; empty
    // when nothing was played.
    QByteArray wav;
};

// A voice speaks one text at a time on the calling thread. The floor daemon
// calls it from its own voice thread, so that the socket stays responsive
// while a sentence plays.
class Voice {
public:
    virtual ~Voice() = default;

    // "system" for the built-in synthesiser, "neural" for a configured engine.
    virtual QString kind() const = 0;

    // Speaks the text sentence by sentence and returns when it has been
    // played out. Once cancel turns true the sound stops within 100 ms and
    // speak() returns Cancelled. The text is plain words: nothing in it is
    // read as markup or passed to a shell.
    virtual Spoken speak(const QString& text, const std::atomic_bool& cancel) = 0;

    // The audit's probe: synthesises a short word without playing it.
    virtual bool probe(QString* error) = 0;

    // The sink the voice plays on, by its name in the sound server; empty
    // for the server's default. While speaking may interrupt the voice this
    // is the echo canceller's sink. Any thread may set it; it applies from
    // the next text on, and a sink that is gone by then leaves the voice on
    // the default sink.
    void setSink(const QString& sink)
    {
        const std::lock_guard lock(m_sinkLock);
        m_sink = sink;
    }
    QString sink() const
    {
        const std::lock_guard lock(m_sinkLock);
        return m_sink;
    }

private:
    mutable std::mutex m_sinkLock;
    QString m_sink;
};

} // namespace voicestack
