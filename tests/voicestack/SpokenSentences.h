#pragma once

#include "voicestack/speech/PcmAudio.h"

#include <QStringList>

namespace testing {

// Sentences spoken by the built-in eSpeak NG voice, one after the other with
// `pauseSeconds` of silence between them: the user's speech for tests and
// benchmarks of listening, made when they run. Stops the program when the
// voice fails, since nothing after it could mean anything.
voicestack::PcmAudio spokenSentences(const QStringList& sentences, double pauseSeconds);

} // namespace testing
