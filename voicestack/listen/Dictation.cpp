#include "voicestack/listen/Dictation.h"

#include "voicestack/listen/LiveTranscriptWriter.h"
#include "voicestack/listen/Microphone.h"
#include "voicestack/listen/PcmLevel.h"
#include "voicestack/listen/Recognizer.h"
#include "voicestack/listen/VoiceActivity.h"

namespace voicestack {

namespace {

const QString kWaiting = QStringLiteral("waiting");
const QString kListening = QStringLiteral("listening");
const QString kSending = QStringLiteral("sending");
const QString kCleared = QStringLiteral("cleared");
const QString kError = QStringLiteral("error");

// A microphone whose samples sit at full scale this often is turned up so
// far that words break up.
constexpr double kClippingShare = 0.02;

} // namespace

Dictation::Dictation(Recognizer& recognizer, LiveTranscriptWriter& writer, DictationSettings settings)
    : m_recognizer(recognizer)
    , m_writer(writer)
    , m_settings(std::move(settings))
{
}

DictationResult Dictation::run()
{
    Microphone microphone(m_settings.source);
    return run(microphone);
}

DictationResult Dictation::run(SoundSource& source)
{
    // The overlay shows its card as soon as the floor says barge; the file
    // must say "waiting" by then, not what the last dictation left, even
    // while the sound server takes its time to answer.
    m_state = TranscriptState {};
    m_state.active = true;
    m_heardSpeech = false;
    m_writer.write(m_state);
    const DictationResult result = listen(source);
    m_recognizer.cancel();
    return result;
}

DictationResult Dictation::listen(SoundSource& source)
{
    QString error;
    if (!source.open(&error))
        return fail(error, 0);
    if (source.isMuted()) {
        m_state.note = QStringLiteral("The microphone \"%1\" is muted.").arg(source.description());
        m_writer.write(m_state);
    }
    if (!m_recognizer.begin(&error))
        return fail(error, 0);

    VoiceActivity::Settings activitySettings;
    activitySettings.silenceSeconds = m_settings.silenceSeconds;
    activitySettings.minSpeechSeconds = m_settings.minSpeechSeconds;
    VoiceActivity activity(activitySettings);
    const QString mutedNote = m_state.note;
    QByteArray piece;
    for (;;) {
        const double seconds = activity.state().seconds;
        if (m_clear) {
            m_recognizer.cancel();
            return cleared(DictationResult::End::Cleared, QString(), seconds);
        }
        if (m_stop)
            return complete(DictationResult::End::Stopped, seconds);
        piece.clear();
        if (!source.read(&piece, std::chrono::milliseconds(kReadWaitMs), &error))
            return soundLost(error, seconds);
        if (piece.isEmpty()) {
            m_writer.offer(m_state);
            continue;
        }
        const VoiceActivity::State& heard = activity.process(piece);
        if (!m_recognizer.feed(piece, heard.speaking, &error))
            return fail(error, heard.seconds);

        const Hearing& hearing = m_recognizer.hearing();
        m_state.committed = hearing.committed;
        m_state.partial = hearing.partial;
        const bool words = !hearing.committed.isEmpty() || !hearing.partial.isEmpty();
        // Once words or speech have come, the phase stays "listening", even
        // when a recognizer takes back its partial words.
        m_heardSpeech = m_heardSpeech || heard.heardSpeech || words;
        m_state.phase = m_heardSpeech ? kListening : kWaiting;
        m_state.level = PcmLevel::meterLevel(heard.levelDbfs);
        m_state.silenceProgress = heard.silenceProgress;
        m_state.elapsedSeconds = heard.seconds;
        if (heard.clippedShare > kClippingShare)
            m_state.note = QStringLiteral("The microphone is turned up so far that the sound breaks up; turn its level down.");
        else
            m_state.note = mutedNote;
        m_writer.offer(m_state);

        if (heard.silenceComplete)
            return complete(DictationResult::End::Silence, heard.seconds);
        if (heard.seconds >= m_settings.maxSeconds)
            return complete(DictationResult::End::TimeLimit, heard.seconds);
        // The detector decides whether anything was said: a recognizer may
        // make words out of a silent room.
        if (!heard.heardSpeech && heard.seconds >= m_settings.noSpeechSeconds) {
            m_recognizer.cancel();
            return cleared(DictationResult::End::NoSpeech, QStringLiteral("No speech was heard."), heard.seconds);
        }
    }
}

DictationResult Dictation::complete(DictationResult::End end, double seconds)
{
    // "sending" at once, while the recognizer settles its last words: the
    // overlay drops its Clear button and shows that the words are on their
    // way.
    m_state.phase = kSending;
    m_state.note = end == DictationResult::End::TimeLimit
        ? QStringLiteral("The dictation reached its limit of %1 seconds.").arg(m_settings.maxSeconds)
        : QString();
    m_writer.write(m_state);
    QString error;
    const std::optional<QString> text = m_recognizer.finish(m_clear, &error);
    if (!text) {
        if (m_clear)
            return cleared(DictationResult::End::Cleared, QString(), seconds);
        return fail(error, seconds);
    }
    if (text->isEmpty())
        return cleared(end, m_heardSpeech ? QStringLiteral("No words were recognised.") : QStringLiteral("Nothing was said."),
                       seconds);
    m_state.active = false;
    m_state.committed = *text;
    m_state.partial.clear();
    m_writer.write(m_state);
    DictationResult result;
    result.end = end;
    result.text = *text;
    result.seconds = seconds;
    return result;
}

DictationResult Dictation::cleared(DictationResult::End end, const QString& note, double seconds)
{
    m_state.active = false;
    m_state.phase = kCleared;
    m_state.committed.clear();
    m_state.partial.clear();
    m_state.silenceProgress = 0;
    m_state.note = note;
    m_writer.write(m_state);
    DictationResult result;
    result.end = end;
    result.seconds = seconds;
    return result;
}

DictationResult Dictation::soundLost(const QString& error, double seconds)
{
    // What was heard before the microphone went is settled and kept: the
    // user said it.
    QString ignored;
    const std::optional<QString> text = m_recognizer.finish(m_clear, &ignored);
    if (text && !text->isEmpty())
        m_state.committed = *text;
    return fail(error, seconds);
}

DictationResult Dictation::fail(const QString& error, double seconds)
{
    DictationResult result;
    result.end = DictationResult::End::Failed;
    result.error = error;
    result.text = m_state.committed;
    result.seconds = seconds;
    m_recognizer.cancel();
    m_state.active = false;
    m_state.phase = kError;
    m_state.partial.clear();
    m_state.note = error;
    m_writer.write(m_state);
    return result;
}

} // namespace voicestack
