#include "voicestack/speech/CommandVoice.h"

#include "platform/SmallFile.h"
#include "voicestack/speech/SentenceSplitter.h"
#include "voicestack/speech/SoundOut.h"
#include "voicestack/speech/SpeechText.h"
#include "voicestack/speech/WavFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace voicestack {

namespace {

const QString kPlaceholder = QStringLiteral("{wav}");

void say(QString* error, const QString& sentence)
{
    if (error)
        *error = sentence;
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(2000);
}

} // namespace

CommandVoice::CommandVoice(QStringList command)
    : m_command(std::move(command))
{
}

std::optional<PcmAudio> CommandVoice::synthesize(const QString& text, const std::atomic_bool& cancel, bool* cancelled,
                                                 QString* error) const
{
    *cancelled = false;
    if (m_command.isEmpty() || m_command.first().isEmpty()) {
        say(error, QStringLiteral("No neural voice is configured."));
        return std::nullopt;
    }
    const QString name = QFileInfo(m_command.first()).fileName();
    QStringList arguments = m_command.mid(1);
    const bool toFile = std::any_of(arguments.cbegin(), arguments.cend(),
                                    [](const QString& argument) { return argument.contains(kPlaceholder); });
    QTemporaryDir scratch;
    QString wavPath;
    if (toFile) {
        if (!scratch.isValid()) {
            say(error, QStringLiteral("No temporary file could be made for the neural voice's sound."));
            return std::nullopt;
        }
        wavPath = scratch.filePath(QStringLiteral("speech.wav"));
        for (QString& argument : arguments)
            argument.replace(kPlaceholder, wavPath);
    }

    QProcess process;
    process.setProgram(m_command.first());
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (toFile)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000)) {
        say(error, QStringLiteral("The neural voice's program (%1) could not be started.").arg(name));
        return std::nullopt;
    }
    process.write(text.toUtf8() + '\n');
    process.closeWriteChannel();

    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        if (cancel.load()) {
            end(process);
            *cancelled = true;
            return std::nullopt;
        }
        if (clock.elapsed() > m_timeout.count()) {
            end(process);
            say(error, QStringLiteral("The neural voice's program (%1) did not finish within %2 seconds.")
                           .arg(name)
                           .arg(m_timeout.count() / 1000));
            return std::nullopt;
        }
        process.waitForFinished(10);
        if (!toFile)
            output += process.readAllStandardOutput();
        if (output.size() > kMaxOutputBytes) {
            end(process);
            say(error, QStringLiteral("The neural voice's program (%1) wrote far more sound than a text needs.").arg(name));
            return std::nullopt;
        }
    }
    if (!toFile)
        output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit) {
        say(error, QStringLiteral("The neural voice's program (%1) crashed.").arg(name));
        return std::nullopt;
    }
    if (process.exitCode() != 0) {
        say(error, QStringLiteral("The neural voice's program (%1) failed with exit code %2.").arg(name).arg(process.exitCode()));
        return std::nullopt;
    }
    if (toFile) {
        const std::optional<QByteArray> file = platform::readSmallFile(wavPath, kMaxOutputBytes);
        if (!file) {
            say(error, QStringLiteral("The neural voice's program (%1) wrote no sound file.").arg(name));
            return std::nullopt;
        }
        output = *file;
    }
    QString problem;
    std::optional<PcmAudio> audio = WavFile::parse(output, &problem);
    if (!audio)
        say(error, QStringLiteral("The neural voice's program (%1) gave sound that cannot be played: %2.").arg(name, problem));
    return audio;
}

Spoken CommandVoice::speak(const QString& text, const std::atomic_bool& cancel)
{
    // The same sentences as the built-in voice would speak, on one line: an
    // engine may take each line for an utterance of its own.
    const QString plain = SentenceSplitter::split(SpeechText::prepare(text).text).join(QLatin1Char(' '));
    if (plain.isEmpty())
        return {};
    bool cancelled = false;
    QString error;
    const std::optional<PcmAudio> audio = synthesize(plain, cancel, &cancelled, &error);
    if (!audio) {
        Spoken spoken;
        spoken.end = cancelled ? Spoken::End::Cancelled : Spoken::End::Failed;
        spoken.error = error;
        return spoken;
    }
    SoundOut out(audio->rate, audio->channels, sink());
    SoundOut::Result result = out.open(&error);
    if (result == SoundOut::Result::Done)
        result = out.write(audio->samples, cancel, &error);
    if (result == SoundOut::Result::Done)
        result = out.finish(cancel, &error);
    return out.spoken(result, error);
}

bool CommandVoice::probe(QString* error)
{
    const std::atomic_bool never { false };
    bool cancelled = false;
    return synthesize(QStringLiteral("Test."), never, &cancelled, error).has_value();
}

} // namespace voicestack
