#pragma once

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace voicestack {

// Decides the moment the user starts to speak over an agent's voice, from
// what the echo canceller leaves of the microphone (16 kHz mono s16le).
//
// It is stricter than the dictation's detector in level and quicker in
// time. Stricter, because what the canceller leaves of the agent's voice
// (its residual) comes in bursts when the room's echo changes, and a false
// barge cuts an agent off mid-sentence: a 10 ms frame is loud only when it
// stands marginDb above the residual, taken as the level that nine frames
// in ten of the last two seconds stay under, and above quietestDbfs (or
// the lower quietestAloneDbfs while the owner knows the voice is silent, so
// that there is no echo to let through). Quicker, because the voice should
// stop as soon as the user speaks: minSpeechSeconds of loud frames (a gap of
// one frame allowed) make an onset, long enough that a click or a burst of
// residual echo is not one.
//
// The frames of a would-be onset join the residual only once they are
// given up, so a voice that starts does not lift the bar it must clear.
//
// The gate first listens for settleSeconds without deciding anything: a
// residual measured on a handful of frames is the loudest of them, and the
// voice's echo a moment later would clear a bar set by a quiet instant. A
// sound that is there from the first frame after that is the room's until
// it stops: a residual that is loud from the start (a canceller that has
// not learnt the room yet) is not taken for a voice, and neither is a user
// who was already talking before the agent began, until they pause.
//
// Time is counted in samples, so the same sound gives the same decisions
// however it is cut into pieces.
class OnsetGate {
public:
    static constexpr int kRate = 16000;
    static constexpr int kFrameSamples = kRate / 100;

    struct Settings {
        double marginDb = 12.0;
        double quietestDbfs = -40.0;
        double quietestAloneDbfs = -46.0;
        double minSpeechSeconds = 0.05;
        double settleSeconds = 0.3;
        double residualSeconds = 2.0;
        double residualShare = 0.9;
    };

    OnsetGate();
    explicit OnsetGate(Settings settings);

    // Takes s16le samples in pieces of any size. When an onset is confirmed
    // within them, returns the number of the sample, counted from the first
    // ever given, where the speech began.
    std::optional<qint64> process(QByteArrayView samples);

    // Whether the voice has sounded lately, so that its echo may be in
    // what is heard; until told otherwise the gate assumes it may.
    void setEchoPossible(bool possible) { m_echoPossible = possible; }

    // The level a frame must exceed now to be loud.
    double thresholdDbfs() const;
    // The residual as the gate measures it now.
    double residualDbfs() const;
    const Settings& settings() const { return m_settings; }

private:
    std::optional<qint64> frame(const qint16* samples);
    void remember(double level);

    Settings m_settings;
    std::vector<qint16> m_pending;
    qint64 m_frames = 0;
    // True from the end of the settling until the first frame that is not
    // loud.
    bool m_soundFromStart = true;
    bool m_echoPossible = true;
    int m_minLoudFrames;
    qint64 m_settleFrames;
    // The levels of the residual's last frames, oldest overwritten first.
    std::vector<double> m_residual;
    size_t m_residualNext = 0;
    size_t m_residualCapacity;
    // The would-be onset: its frames' levels and where it began.
    std::vector<double> m_candidate;
    qint64 m_candidateStart = -1;
    int m_candidateLoud = 0;
    int m_candidateGap = 0;
};

} // namespace voicestack
