#include "voicestack/speech/EspeakVoice.h"

#include "voicestack/speech/EspeakEngine.h"
#include "voicestack/speech/SentenceSplitter.h"
#include "voicestack/speech/SoundOut.h"
#include "voicestack/speech/SpeechText.h"

#include <future>

namespace voicestack {

namespace {

struct Piece {
    EspeakEngine::Outcome outcome = EspeakEngine::Outcome::Failed;
    PcmAudio audio;
    QString error;
};

Spoken failed(const QString& error)
{
    Spoken spoken;
    spoken.end = Spoken::End::Failed;
    spoken.error = error;
    return spoken;
}

} // namespace

Spoken EspeakVoice::speak(const QString& text, const std::atomic_bool& cancel)
{
    const QStringList sentences = SentenceSplitter::split(SpeechText::prepare(text).text);
    if (sentences.isEmpty())
        return {};
    EspeakEngine& engine = EspeakEngine::shared();
    QString error;
    const int rate = engine.rate(&error);
    if (rate <= 0)
        return failed(error);

    const auto synthesize = [&engine, &sentences, &cancel](qsizetype index) {
        Piece piece;
        const bool last = index + 1 == sentences.size();
        piece.outcome = engine.synthesize(sentences.at(index), !last, cancel, &piece.audio, &piece.error);
        return piece;
    };
    // The first sentence is synthesised while the sound server is connected.
    std::future<Piece> next = std::async(std::launch::async, synthesize, 0);
    SoundOut out(rate, 1, sink());
    SoundOut::Result result = out.open(&error);
    for (qsizetype i = 0; i < sentences.size() && result == SoundOut::Result::Done; ++i) {
        Piece piece = next.get();
        if (i + 1 < sentences.size())
            next = std::async(std::launch::async, synthesize, i + 1);
        if (piece.outcome == EspeakEngine::Outcome::Cancelled) {
            result = out.stop();
        } else if (piece.outcome == EspeakEngine::Outcome::Failed) {
            out.stop();
            result = SoundOut::Result::Failed;
            error = piece.error;
        } else {
            result = out.write(piece.audio.samples, cancel, &error);
        }
    }
    if (result == SoundOut::Result::Done)
        result = out.finish(cancel, &error);
    // A synthesis still under way ends with the sentence it is on.
    if (next.valid())
        next.wait();
    return out.spoken(result, error);
}

bool EspeakVoice::probe(QString* error)
{
    const std::atomic_bool never { false };
    PcmAudio audio;
    if (EspeakEngine::shared().synthesize(QStringLiteral("test"), false, never, &audio, error)
        != EspeakEngine::Outcome::Done)
        return false;
    if (audio.frames() == 0) {
        if (error)
            *error = QStringLiteral("The built-in voice made no sound.");
        return false;
    }
    return true;
}

} // namespace voicestack
