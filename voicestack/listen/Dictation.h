#pragma once

#include "voicestack/listen/TranscriptState.h"

#include <QString>

#include <atomic>

namespace voicestack {

class LiveTranscriptWriter;
class Recognizer;
class SoundSource;

struct DictationSettings {
    // The sound server's source to record; empty for its default.
    QString source;
    // The silence after speech that ends the dictation (voice.json's
    // "silence_seconds").
    double silenceSeconds = 1.2;
    // The longest a dictation runs; what was said by then is sent.
    double maxSeconds = 60;
    // How long the user may say nothing at all before the dictation ends
    // with nothing to send.
    double noSpeechSeconds = 10;
    double minSpeechSeconds = 0.2;
};

struct DictationResult {
    enum class End {
        Silence,   // the user stopped speaking
        Stopped,   // stop(): the overlay's Send now or Done
        TimeLimit, // maxSeconds of sound
        Cleared,   // clear(): the overlay's Clear
        NoSpeech,  // noSpeechSeconds without a word
        Failed,    // the microphone or the recognizer failed
    };
    End end = End::Failed;
    // The words to send: empty when cleared or when nothing was understood.
    // After a failure, what had been settled before it.
    QString text;
    // For Failed: one sentence a user can act on.
    QString error;
    // Seconds of sound taken in.
    double seconds = 0;
};

// One dictation: the sound of a source goes through voice activity detection
// into a recognizer, and the live transcript file follows what it hears,
// from the first write (phase "waiting", at once, before the microphone has
// even opened) to the last (active false, and the phase it ended in).
// It ends when the user has been silent for the silence threshold after
// speaking, on stop() or clear() from any thread (taken within 50 ms), at
// the time limit, when nothing is said, or on a fault; the phase and the
// note of the last write say which. Time is the sound's own: a second is
// 16 000 samples taken in.
class Dictation {
public:
    Dictation(Recognizer& recognizer, LiveTranscriptWriter& writer, DictationSettings settings = {});

    // Records from the sound server's source in settings.source, on the
    // calling thread, until the dictation ends.
    DictationResult run();
    DictationResult run(SoundSource& source);

    // Any thread: send what was said, or throw it away.
    void stop() { m_stop = true; }
    void clear() { m_clear = true; }

    // How long a read waits for sound, which bounds how late stop() and
    // clear() are seen.
    static constexpr int kReadWaitMs = 50;

private:
    DictationResult listen(SoundSource& source);
    DictationResult complete(DictationResult::End end, double seconds);
    DictationResult fail(const QString& error, double seconds);
    DictationResult soundLost(const QString& error, double seconds);
    DictationResult cleared(DictationResult::End end, const QString& note, double seconds);

    Recognizer& m_recognizer;
    LiveTranscriptWriter& m_writer;
    DictationSettings m_settings;
    TranscriptState m_state;
    bool m_heardSpeech = false;
    std::atomic_bool m_stop { false };
    std::atomic_bool m_clear { false };
};

} // namespace voicestack
