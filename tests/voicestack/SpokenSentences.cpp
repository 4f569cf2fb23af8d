#include "SpokenSentences.h"

#include "voicestack/speech/EspeakEngine.h"

#include <atomic>

namespace testing {

voicestack::PcmAudio spokenSentences(const QStringList& sentences, double pauseSeconds)
{
    using voicestack::EspeakEngine;
    voicestack::PcmAudio all;
    for (const QString& sentence : sentences) {
        voicestack::PcmAudio audio;
        QString error;
        const std::atomic_bool never { false };
        if (EspeakEngine::shared().synthesize(sentence, false, never, &audio, &error) != EspeakEngine::Outcome::Done)
            qFatal("eSpeak NG failed: %s", qPrintable(error));
        if (!all.samples.isEmpty())
            all.samples += QByteArray(qsizetype(pauseSeconds * audio.rate) * audio.frameBytes(), '\0');
        all.rate = audio.rate;
        all.channels = audio.channels;
        all.samples += audio.samples;
    }
    return all;
}

} // namespace testing
