#pragma once

#include "voicestack/speech/PulseConnection.h"
#include "voicestack/speech/Voice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <chrono>

struct pa_stream;

namespace voicestack {

// Plays 16-bit PCM through the sound server on the calling thread, in
// pieces of at most 20 ms, asking the cancel flag between pieces; a cancel
// drops whatever is still queued, so the speaker goes quiet at once. The
// stream asks for a small buffer (50 ms), which bounds both the delay before
// the first sample and the sound that can follow a cancel. Keeps a copy of
// what it played, for the history's clip.
//
// It plays on the default sink unless given one by name: the echo canceller's
// sink while speaking may interrupt the voice, so that the canceller hears
// what it must take out of the microphone. A named sink that is gone (the
// canceller was unloaded) leaves the voice on the default sink rather than
// silent.
class SoundOut {
public:
    enum class Result { Done, Cancelled, Failed };

    static constexpr std::chrono::milliseconds kTargetLatency { 50 };
    static constexpr std::chrono::milliseconds kPiece { 20 };
    // How long the server may take nothing before it counts as hung.
    static constexpr std::chrono::milliseconds kStallTimeout { 2000 };

    // An empty sink name plays on the default sink (PULSE_SINK names another).
    SoundOut(int rate, int channels, QString sink = {});
    ~SoundOut();
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;

    // Connects and opens the stream on the sink. On failure, `error` says in
    // one sentence what a user can do.
    Result open(QString* error);

    // Queues the samples, waiting as the speaker takes them.
    Result write(QByteArrayView samples, const std::atomic_bool& cancel, QString* error);

    // Waits until everything queued has been heard.
    Result finish(const std::atomic_bool& cancel, QString* error);

    // Drops what is queued and takes the stream off the speaker, at once:
    // what a cancel does. Returns Cancelled.
    Result stop();

    // The samples that reached the speaker: all that was written, or after a
    // cancel what had been played up to it.
    const QByteArray& played() const { return m_played; }

    // The outcome of a whole utterance, with the clip of what was played.
    Spoken spoken(Result result, const QString& error) const;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    enum class Opened { Ready, NoSuchSink, Refused, NoAnswer, Gone };

    Result fail(QString* error, const QString& sentence);
    bool streamGood() const;
    Opened openStream(const char* sink);
    void dropStream();

    PulseConnection m_connection;
    pa_stream* m_stream = nullptr;
    int m_rate;
    int m_channels;
    QByteArray m_sink;
    QByteArray m_played;
};

} // namespace voicestack
