// Listening, measured on this machine, side by side in one run:
//
// - the real-time factor of speech to text: PocketSphinx with the general
//   model and with a few phrases, decoding what the microphone heard as a
//   dictation feeds it (speech only) and fed everything as speech (the worst
//   case), beside the configured-program path with a program that only
//   reads its input (what piping the sound costs, before any recognition);
// - from the end of speech, read off a recording of the virtual microphone,
//   to the words committed in the live transcript file and to the file's
//   last state (the dictation over), with the silence threshold beside it;
// - from asking for the microphone to its first piece of sound, the
//   engine's share of a barge (the model is loaded beforehand);
// - the peak memory of a process that loads the model and listens.
//
// The microphone is a null sink of the benchmark's own, whose monitor is
// recorded while eSpeak NG's sentences play into it. Needs a running
// PulseAudio (scripts/bench.sh starts one).
//
//   bench_listen [runs]

#include "BenchStats.h"
#include "glow/LiveTranscript.h"
#include "support/MonitorRecorder.h"
#include "SpokenSentences.h"
#include "voicestack/listen/CommandRecognizer.h"
#include "voicestack/listen/DictationThread.h"
#include "voicestack/listen/LiveTranscriptWriter.h"
#include "voicestack/listen/Microphone.h"
#include "voicestack/listen/SphinxRecognizer.h"
#include "voicestack/listen/VoiceActivity.h"
#include "voicestack/speech/WavFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <optional>

using namespace voicestack;
using testing::MonitorRecorder;
using testing::seconds;
using Clock = std::chrono::steady_clock;

namespace {

const QStringList kPhrases { "run the tests", "stop", "open the parser" };
const QStringList kSentences { "The build finished and all the tests pass.", "Please open the parser and run the tests again.",
                               "Stop the server and show me the log.", "Run the tests.", "Open the parser." };

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString speechWav(const QTemporaryDir& folder, const QString& name, const QStringList& sentences, double pause)
{
    const PcmAudio all = testing::spokenSentences(sentences, pause);
    const QString path = folder.filePath(name + QStringLiteral(".wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(WavFile::build(all)) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// What the microphone hears while a file plays, in its own format.
QByteArray hear(const QString& sink, const QString& wav)
{
    Microphone microphone(sink + QStringLiteral(".monitor"));
    QString error;
    if (!microphone.open(&error))
        qFatal("%s", qPrintable(error));
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), sink, wav });
    QByteArray sound;
    while (player.state() != QProcess::NotRunning && microphone.read(&sound, std::chrono::milliseconds(20), &error))
        player.waitForFinished(0);
    // The tail, for the silence after the last word.
    const qsizetype end = sound.size() + Microphone::kRate * 2;
    while (sound.size() < end && microphone.read(&sound, std::chrono::milliseconds(20), &error)) { }
    return sound;
}

// Seconds of work per second of sound: a recognizer fed in 20 ms pieces,
// with the detector's verdict or all as speech; CPU time of this thread
// (the recognizer's own program, when there is one, is left out: its
// time shows in the wall clock).
struct Factor {
    double wall;
    double cpu;
};

Factor realTime(Recognizer& recognizer, const QByteArray& sound, bool allSpeech)
{
    QString error;
    const Clock::time_point started = Clock::now();
    const double cpuStarted = cpuSeconds();
    if (!recognizer.begin(&error))
        qFatal("%s", qPrintable(error));
    VoiceActivity activity;
    constexpr qsizetype kPiece = Microphone::kRate * 2 / 50;
    for (qsizetype at = 0; at < sound.size(); at += kPiece) {
        const QByteArrayView piece = QByteArrayView(sound).sliced(at, std::min(kPiece, sound.size() - at));
        const bool speech = activity.process(piece).speaking || allSpeech;
        if (!recognizer.feed(piece, speech, &error))
            qFatal("%s", qPrintable(error));
    }
    const std::atomic_bool never { false };
    if (!recognizer.finish(never, &error))
        qFatal("%s", qPrintable(error));
    const double length = double(sound.size() / 2) / Microphone::kRate;
    return { std::chrono::duration<double>(Clock::now() - started).count() / length, (cpuSeconds() - cpuStarted) / length };
}

struct Latency {
    double committed; // end of speech to the words in the file
    double ended;     // end of speech to the last state
};

// From asking for the microphone to its first piece of sound: connecting,
// finding the source, starting the stream.
std::optional<double> microphoneStart(const QString& sink)
{
    const Clock::time_point started = Clock::now();
    Microphone microphone(sink + QStringLiteral(".monitor"));
    QString error;
    if (!microphone.open(&error))
        return std::nullopt;
    QByteArray sound;
    while (sound.isEmpty()) {
        if (!microphone.read(&sound, std::chrono::milliseconds(50), &error))
            return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// One dictation of one sentence, timed at the sound and at the file.
std::optional<Latency> dictate(Recognizer& recognizer, const QString& sink, const QString& wav, const QString& livePath,
                               MonitorRecorder& recorder)
{
    if (!recorder.quiet())
        return std::nullopt;
    // The last dictation's file would answer for this one.
    QFile::remove(livePath);
    LiveTranscriptWriter writer(livePath);
    DictationSettings settings;
    settings.source = sink + QStringLiteral(".monitor");
    DictationThread dictation(recognizer, writer, settings);
    dictation.start();
    // The speech starts once sound is being taken in.
    if (!recorder.until([&] {
            const glow::LiveTranscript live = glow::readLiveTranscriptFile(livePath);
            return live.active && live.elapsedS > 0;
        }))
        return std::nullopt;
    const qsizetype from = recorder.size();
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), sink, wav });
    std::optional<double> committedAt;
    std::optional<double> endedAt;
    recorder.until(
        [&] {
            const glow::LiveTranscript live = glow::readLiveTranscriptFile(livePath);
            const double now = seconds(Clock::now());
            if (!committedAt && !live.committed.isEmpty())
                committedAt = now;
            if (!endedAt && !live.active && live.phase != QLatin1String("waiting"))
                endedAt = now;
            return endedAt.has_value();
        },
        20000);
    player.waitForFinished(5000);
    dictation.wait();
    const qsizetype last = recorder.lastAudible();
    if (!committedAt || !endedAt || last < from || dictation.result().text.isEmpty())
        return std::nullopt;
    const double speechEnd = recorder.timeOf(last);
    return Latency { *committedAt - speechEnd, *endedAt - speechEnd };
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The memory figure runs in a process of its own: load, listen to the
// sentences played meanwhile, report the high-water mark.
int listenAndReport(const QString& sink, bool phrases)
{
    SphinxRecognizer::Options options;
    if (phrases)
        options.phrases = kPhrases;
    SphinxRecognizer recognizer(options);
    const QTemporaryDir folder;
    LiveTranscriptWriter writer(folder.filePath(QStringLiteral("live.json")));
    DictationSettings settings;
    settings.source = sink + QStringLiteral(".monitor");
    settings.silenceSeconds = 3;
    Dictation dictation(recognizer, writer, settings);
    QString error;
    if (!recognizer.load(&error))
        return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    const DictationResult result = dictation.run();
    std::printf("%ld %d\n", peakKilobytes(), int(result.text.size()));
    return 0;
}

std::optional<double> listeningPeakMb(const QString& sink, const QString& wav, bool phrases)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--listen"), sink, phrases ? QStringLiteral("phrases") : QStringLiteral("general") });
    // Played once the child listens: its model loads first.
    if (!child.waitForStarted(5000) || !child.waitForReadyRead(10000) || child.readLine().trimmed() != "listening")
        return std::nullopt;
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), sink, wav });
    player.waitForFinished(30000);
    if (!child.waitForFinished(30000))
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2 || fields.at(1).toInt() == 0)
        return std::nullopt;
    return fields.at(0).toDouble() / 1024.0;
}

void line(const char* what, const std::vector<double>& values, const char* unit)
{
    std::printf("  %-58s %s\n", what, qPrintable(BenchStats::of(values).describe(unit)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArrayView(argv[1]) == "--listen")
        return listenAndReport(QString::fromLocal8Bit(argv[2]), QByteArrayView(argv[3]) == "phrases");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const testing::NullSink nullSink = testing::loadNullSink(QStringLiteral("tw_listen_bench"));
    const QString sink = nullSink.name;
    if (sink.isEmpty()) {
        std::fprintf(stderr, "no PulseAudio server to listen to\n");
        return 1;
    }
    int code = 0;
    {
        const QTemporaryDir folder;
        SphinxRecognizer general;
        SphinxRecognizer::Options options;
        options.phrases = kPhrases;
        SphinxRecognizer phrases(options);
        QString error;
        const Clock::time_point loading = Clock::now();
        if (!general.load(&error) || !phrases.load(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("loading both models: %.0f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - loading).count());

        // About 20 s of what the microphone heard: the sentences with
        // pauses, twice.
        const QByteArray sound = hear(sink, speechWav(folder, "all", kSentences + kSentences, 0.8));
        std::printf("real-time factor (work time / sound time) over %.1f s of dictation as the microphone heard it:\n",
                    double(sound.size() / 2) / Microphone::kRate);
        // The sound comes far faster than speech here: the program may
        // leave all of it unread for a while.
        CommandRecognizer::Limits limits;
        limits.backlog = std::chrono::minutes(10);
        CommandRecognizer reader({ QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                   QStringLiteral("cat >/dev/null; echo 'final: done'") },
                                 limits);
        std::vector<double> sphinxWall, sphinxCpu, allWall, allCpu, phraseWall, phraseCpu, commandWall;
        for (int i = 0; i < runs; ++i) {
            const Factor speech = realTime(general, sound, false);
            sphinxWall.push_back(speech.wall);
            sphinxCpu.push_back(speech.cpu);
            const Factor all = realTime(general, sound, true);
            allWall.push_back(all.wall);
            allCpu.push_back(all.cpu);
            const Factor phrase = realTime(phrases, sound, false);
            phraseWall.push_back(phrase.wall);
            phraseCpu.push_back(phrase.cpu);
            commandWall.push_back(realTime(reader, sound, false).wall * 1000);
        }
        line("PocketSphinx, general model, speech only (wall)", sphinxWall, "");
        line("PocketSphinx, general model, speech only (CPU)", sphinxCpu, "");
        line("PocketSphinx, general model, everything as speech (wall)", allWall, "");
        line("PocketSphinx, general model, everything as speech (CPU)", allCpu, "");
        line("PocketSphinx, three phrases, speech only (wall)", phraseWall, "");
        line("PocketSphinx, three phrases, speech only (CPU)", phraseCpu, "");
        line("configured program that only reads (sh: cat), wall, x 1000", commandWall, "");

        std::vector<double> starts;
        for (int i = 0; i < runs; ++i) {
            if (const std::optional<double> ms = microphoneStart(sink))
                starts.push_back(*ms);
        }
        std::printf("the engine's share of a barge:\n");
        line("microphone asked for to its first piece of sound", starts, "ms");

        const QString livePath = folder.filePath(QStringLiteral("live.json"));
        MonitorRecorder recorder(sink);
        if (!recorder.started()) {
            std::fprintf(stderr, "parec did not start\n");
            return 1;
        }
        std::printf("end of speech (last audible sample) to the live transcript file, silence threshold %.1f s:\n",
                    DictationSettings {}.silenceSeconds);
        for (Recognizer* recognizer : { static_cast<Recognizer*>(&general), static_cast<Recognizer*>(&phrases) }) {
            std::vector<double> committed, ended;
            for (int i = 0; i < runs; ++i) {
                const QStringList& texts = recognizer == &general ? kSentences : kPhrases;
                const QString wav = speechWav(folder, QStringLiteral("one"), { texts.at(i % texts.size()) }, 0);
                if (const std::optional<Latency> latency = dictate(*recognizer, sink, wav, livePath, recorder)) {
                    committed.push_back(latency->committed * 1000);
                    ended.push_back(latency->ended * 1000);
                }
            }
            const bool isGeneral = recognizer == &general;
            line(isGeneral ? "general model: to the committed words" : "three phrases: to the committed words", committed, "ms");
            line(isGeneral ? "general model: to the last state (dictation over)" : "three phrases: to the last state (dictation over)",
                 ended, "ms");
            if (int(committed.size()) < runs) {
                std::fprintf(stderr, "%zu of %d dictations measured\n", committed.size(), runs);
                code = 1;
            }
        }
    }
    {
        const QTemporaryDir folder;
        const QString wav = speechWav(folder, QStringLiteral("memory"), kSentences, 0.8);
        std::printf("peak memory (VmHWM) of a process that loads the model and listens to %d sentences:\n",
                    int(kSentences.size()));
        for (const bool phrases : { false, true }) {
            std::vector<double> peaks;
            for (int i = 0; i < std::min(runs, 3); ++i) {
                if (const std::optional<double> mb = listeningPeakMb(sink, wav, phrases))
                    peaks.push_back(*mb);
            }
            line(phrases ? "three phrases" : "general model", peaks, "MB");
            if (peaks.empty())
                code = 1;
        }
    }
    testing::unloadNullSink(nullSink);
    return code;
}
