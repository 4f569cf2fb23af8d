#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace voicestack {

// The user's voice settings, ~/.config/tellwick/voice.json:
//
//   { "command": ["piper", "--model", "/path/voice.onnx", "--output_file", "-"],
//     "history_max_mb": 50, "history_clips_max_mb": 500,
//     "listen_command": ["whisper-stream", "--model", "/path/model.bin"],
//     "silence_seconds": 1.2, "barge_by_voice": true }
//
// "command" is the argument list of a neural speech engine, run directly
// (no shell): the text arrives on its standard input and a WAV file is
// expected on its standard output, or in the file named by a "{wav}"
// placeholder where an argument holds one. The history limits are in
// megabytes (whole or fractional). "listen_command" is the argument list of
// a speech recognizer, also run directly: it reads the microphone's sound on
// its standard input and prints what it hears (see CommandRecognizer); without
// it PocketSphinx listens. "silence_seconds" is how long the user may be
// silent after speaking before a dictation ends. "barge_by_voice" lets the
// user's voice interrupt an agent that speaks, as the overlay's button does;
// it is off unless set, since it keeps an echo canceller running in the
// sound server. A key that is missing or of the wrong kind keeps its
// default, and `problem` says which was ignored.
struct VoiceConfig {
    static constexpr double kDefaultHistoryMaxMb = 50;
    static constexpr double kDefaultClipsMaxMb = 500;
    // Beyond this a value is taken for a typing error.
    static constexpr double kLargestMb = 1024 * 1024;
    static constexpr double kDefaultSilenceSeconds = 1.2;
    // Shorter cuts a speaker off between two breaths; longer feels like the
    // dictation never ends.
    static constexpr double kMinSilenceSeconds = 0.3;
    static constexpr double kMaxSilenceSeconds = 10;

    QStringList command;
    qint64 historyMaxBytes = qint64(kDefaultHistoryMaxMb * 1024 * 1024);
    qint64 clipsMaxBytes = qint64(kDefaultClipsMaxMb * 1024 * 1024);
    QStringList listenCommand;
    double silenceSeconds = kDefaultSilenceSeconds;
    bool bargeByVoice = false;
    // Empty when the file was absent or read whole; else one sentence.
    QString problem;

    // The file's path under the user's home.
    static QString path();
    // Reads the file at path(). It decides what program runs, so only a file
    // the user owns and nobody else may write is read.
    static VoiceConfig load();
    static VoiceConfig load(const QString& path);
    static VoiceConfig parse(const QByteArray& json);
};

} // namespace voicestack
