#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace voicestack {

// Tells the agent's own voice, let through by the echo canceller, from the
// user's. Now and then the canceller loses the echo for a syllable: when the
// voice starts after a pause, or when the sound server realigns its streams.
// What comes through then is what the voice played a few tens of
// milliseconds before, loud enough to pass for a voice, but coloured: by the
// room, and by the canceller, which takes out part of it, more in some bands
// than in others. So a would-be onset is compared with what was played
// through the filter that fits it best: the share of its energy that the
// voice, delayed and filtered, explains. Near 1 for an echo however it was
// coloured, and for another voice little more than the chance agreement of
// the onset's short spectra (about 0.2 over 100 ms).
//
// Samples are 16 kHz mono s16le; played samples are numbered from the first
// one given.
class EchoLikeness {
public:
    static constexpr int kRate = 16000;
    // An onset this like what was played is the agent's echo.
    static constexpr double kEchoLike = 0.5;
    // The delays searched: what the microphone hears comes after what was
    // played by the sound card's buffers and the way through the air, and
    // the two recordings' clocks are known to some milliseconds.
    static constexpr int kLongestDelaySamples = kRate / 4;
    static constexpr int kShortestDelaySamples = -kRate / 50;
    // What was played is kept for this long.
    static constexpr int kKeptSamples = kRate;

    // Takes what the voice played, in order.
    void played(QByteArrayView samples);
    qint64 playedCount() const { return m_playedCount; }

    // How much `heard` is like what was played, when its first sample was
    // captured at the moment the played sample `playedAt` sounded: from 0 to
    // 1, and 0 when nothing audible was played around then or `heard` is
    // shorter than 16 ms.
    double likeness(QByteArrayView heard, qint64 playedAt) const;

private:
    QByteArray m_played;
    qint64 m_playedCount = 0;
};

} // namespace voicestack
