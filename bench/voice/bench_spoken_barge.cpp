// Barge by speaking, measured on this machine, side by side in one run:
//
// - from the first sample of the user's words, as they sounded, to the
//   watch's signal on the owner's thread: over the agent's voice and with
//   the agent silent, and with the same gate on the raw microphone over the
//   agent (how often it hears the user at all). The words are played into a combined sink that sends
//   them both into the room and into a sink of their own, whose monitor is
//   recorded: there they can be found without the agent's voice over them.
//   The room's own recording gives the offset between the two copies;
// - false barges over a minute of the agent's own voice at full volume, in
//   utterances the way agents speak, one watch each: through the echo
//   canceller with the watch's gate, beside the same gate on the raw
//   microphone with the voice played straight to the speakers (the simple
//   alternative). A watch that fires is counted and started again;
// - what the canceller costs: the sound server's CPU, and this process's
//   (the watch's thread), while the voice speaks with barge by voice on and
//   off, and while the canceller sits loaded with nothing playing.
//
// The room is a VirtualRoom: the speakers reach the microphone through a
// loopback 30 ms late. Needs a running PulseAudio (scripts/bench.sh starts
// one).
//
//   bench_spoken_barge [trials] [seconds of voice]

#include "BenchStats.h"
#include "support/MonitorRecorder.h"
#include "support/SpeakerThread.h"
#include "support/VirtualRoom.h"
#include "voicestack/listen/EchoCanceller.h"
#include "voicestack/listen/SpeechOnset.h"
#include "voicestack/speech/EspeakEngine.h"
#include "voicestack/speech/EspeakVoice.h"
#include "voicestack/speech/WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <optional>

using namespace voicestack;
using testing::MonitorRecorder;
using testing::seconds;
using testing::SpeakerThread;
using Clock = std::chrono::steady_clock;

namespace {

const QStringList kUtterances {
    "I looked at the failing test in the parser module. The problem was an off by one error in the loop that reads "
    "nested lists, so the last element was dropped whenever a list ended the file.",
    "I fixed the loop and added a test for that case. While I was there, I also noticed that the tokenizer copies "
    "every string twice, so I changed it to move the strings instead.",
    "The benchmark now shows the parser running about twice as fast on the large sample file. All three hundred and "
    "twelve tests pass on my machine.",
    "There is one warning left from the compiler about an unused variable in the old logging code, which I did not "
    "touch because it is outside the scope of this change.",
    "Next, I would like to update the documentation for the configuration file, since two of the options changed "
    "their names last week. Shall I go ahead with that, or would you rather review the parser change first?",
    "I can also open a pull request with a short summary of the changes and the benchmark figures, if that helps. "
    "Let me know which you prefer, and I will continue from there.",
};

// Runs the owner's events and keeps the recorders reading until the
// condition holds or the time is up.
template <typename Condition>
bool waitFor(Condition done, double timeoutSeconds, std::initializer_list<MonitorRecorder*> recorders = {})
{
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        for (MonitorRecorder* recorder : recorders)
            recorder->poll(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (recorders.size() == 0)
            usleep(2000);
    }
    return true;
}

void idleFor(double secondsToWait)
{
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsToWait));
    waitFor([&] { return Clock::now() >= until; }, secondsToWait + 1);
}

QString userWav(const QTemporaryDir& folder)
{
    PcmAudio audio;
    QString error;
    const std::atomic_bool never { false };
    if (EspeakEngine::shared().synthesize(QStringLiteral("Stop, wait a moment please."), false, never, &audio, &error)
        != EspeakEngine::Outcome::Done)
        qFatal("eSpeak NG failed: %s", qPrintable(error));
    const QString path = folder.filePath(QStringLiteral("user.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(WavFile::build(audio)) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The gate's settings, which TELLWICK_BENCH_QUIETEST (dBFS) and
// TELLWICK_BENCH_MIN_SPEECH (seconds) change for trying others.
OnsetGate::Settings gateSettings()
{
    OnsetGate::Settings settings;
    bool ok = false;
    const double quietest = qEnvironmentVariable("TELLWICK_BENCH_QUIETEST").toDouble(&ok);
    if (ok)
        settings.quietestDbfs = quietest;
    const double minSpeech = qEnvironmentVariable("TELLWICK_BENCH_MIN_SPEECH").toDouble(&ok);
    if (ok)
        settings.minSpeechSeconds = minSpeech;
    return settings;
}

// Watches and counts: every onset, with when it began and was delivered.
struct Watcher {
    SpeechOnset onset;
    int onsets = 0;
    int failures = 0;
    Clock::time_point began;
    Clock::time_point delivered;

    Watcher(const QString& source, const QString& voiceMonitor)
        : onset(source, voiceMonitor, gateSettings())
    {
        QObject::connect(&onset, &SpeechOnset::speechStarted, [this](Clock::time_point at) {
            ++onsets;
            began = at;
            delivered = Clock::now();
        });
        QObject::connect(&onset, &SpeechOnset::failed, [this](const QString& sentence) {
            ++failures;
            std::fprintf(stderr, "the watch failed: %s\n", qPrintable(sentence));
        });
    }
};

struct Latency {
    double delivered = 0;
    double began = 0;
    double roomOffset = 0;
};

// One trial: the user speaks into the room, over the agent or not.
std::optional<Latency> latencyTrial(const testing::VirtualRoom& room, const QString& source, const QString& voiceMonitor,
                                    Voice& voice, const QString& wav, bool overAgent, int trial)
{
    MonitorRecorder mouth(room.mouthAlone());
    MonitorRecorder microphone(room.room());
    if (!mouth.started() || !microphone.started() || !waitFor([&] { return mouth.size() > MonitorRecorder::kRate / 5; }, 5, { &mouth, &microphone }))
        return std::nullopt;
    Watcher watcher(source, voiceMonitor);
    watcher.onset.start();
    std::optional<SpeakerThread> speaker;
    if (overAgent)
        speaker.emplace(voice, kUtterances.at(trial % kUtterances.size()));
    // The user comes in 1.5 to 2.4 s into the watch, a different moment
    // each trial.
    idleFor(1.5 + 0.1 * (trial % 10));
    if (watcher.onsets > 0) {
        std::fprintf(stderr, "trial %d: a false barge before the user spoke\n", trial);
        return std::nullopt;
    }
    const double played = seconds(Clock::now());
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), room.mouth(), wav });
    const bool heard = waitFor([&] { return watcher.onsets > 0; }, 3, { &mouth, &microphone });
    if (speaker)
        speaker->cancel();
    waitFor([&] { return player.state() == QProcess::NotRunning; }, 5, { &mouth, &microphone });
    if (!heard) {
        std::fprintf(stderr, "trial %d: the user was not heard\n", trial);
        return std::nullopt;
    }
    const qsizetype first = mouth.firstAudible(mouth.indexAt(played - 0.05));
    if (first < 0)
        return std::nullopt;
    const double onset = mouth.timeOf(first);
    Latency latency;
    latency.delivered = (seconds(watcher.delivered) - onset) * 1000;
    latency.began = (seconds(watcher.began) - onset) * 1000;
    if (!overAgent) {
        const qsizetype inRoom = microphone.firstAudible(microphone.indexAt(played - 0.05));
        latency.roomOffset = inRoom >= 0 ? (microphone.timeOf(inRoom) - onset) * 1000 : 0;
    }
    return latency;
}

void latencies(const testing::VirtualRoom& room, const QString& source, const QString& voiceMonitor, Voice& voice,
               const QString& wav, int trials, const char* what, std::initializer_list<bool> overAgent)
{
    for (const bool over : overAgent) {
        std::vector<double> delivered;
        std::vector<double> began;
        std::vector<double> offsets;
        for (int trial = 0; trial < trials; ++trial) {
            if (const std::optional<Latency> latency = latencyTrial(room, source, voiceMonitor, voice, wav, over, trial)) {
                delivered.push_back(latency->delivered);
                began.push_back(latency->began);
                offsets.push_back(latency->roomOffset);
            }
            idleFor(0.5);
        }
        const char* when = over ? "over the agent" : "agent silent";
        std::printf("%s, %s: heard in %zu of %d trials; onset to the signal %s\n", what, when, delivered.size(), trials,
                    qPrintable(BenchStats::of(delivered).describe("ms")));
        std::printf("%s, %s: the signal's start of speech, less the true onset %s\n", what, when,
                    qPrintable(BenchStats::of(began).describe("ms")));
        if (!over)
            std::printf("the room's copy of the words, less the recorded copy %s\n", qPrintable(BenchStats::of(offsets).describe("ms")));
    }
}

// Plays the utterances until the seconds are up, one watch each, counting
// the watches that fired.
int falseBarges(Voice& voice, const QString& source, const QString& voiceMonitor, double totalSeconds, double* spoken)
{
    Watcher watcher(source, voiceMonitor);
    const Clock::time_point start = Clock::now();
    for (int i = 0; seconds(Clock::now()) - seconds(start) < totalSeconds; ++i) {
        watcher.onset.start();
        int before = watcher.onsets;
        SpeakerThread speaker(voice, kUtterances.at(i % kUtterances.size()));
        waitFor([&] {
            if (watcher.onsets > before) {
                std::fprintf(stderr, "a false barge %.2f s into utterance %d (%.2f s into the run)\n",
                             seconds(watcher.began) - seconds(speaker.called()), i + 1,
                             seconds(watcher.began) - seconds(start));
                before = watcher.onsets;
                watcher.onset.start();
            }
            return speaker.done();
        }, 120);
        watcher.onset.stop();
    }
    *spoken = seconds(Clock::now()) - seconds(start);
    return watcher.onsets;
}

// The sound server's process: the one holding the socket PULSE_SERVER or
// the runtime folder names.
std::optional<pid_t> soundServerPid()
{
    QString socket = qEnvironmentVariable("PULSE_SERVER");
    socket = socket.startsWith(QLatin1String("unix:")) ? socket.mid(5) : qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The listening socket and the server's ends of its connections all
    // carry the path; any of them names the server.
    QSet<QString> wanted;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && QString::fromUtf8(fields.at(7)) == socket)
            wanted.insert(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields.at(6))));
    }
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        pid.toInt(&number);
        if (!number || pid.toInt() == getpid())
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::System)) {
            char target[128] = {};
            const ssize_t size = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
            if (size > 0 && wanted.contains(QString::fromLatin1(target, int(size))))
                return pid_t(pid.toInt());
        }
    }
    return std::nullopt;
}

// User and system CPU seconds of a process so far.
double cpuOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields after it are counted
    // from its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct Cpu {
    double server = 0;
    double process = 0;
};

// CPU shares in percent of one core over a window of the given length,
// while `during` keeps things going.
template <typename During>
Cpu cpuWhile(pid_t server, double windowSeconds, During during)
{
    const double serverBefore = cpuOf(server);
    const double processBefore = cpuOf(getpid());
    const Clock::time_point start = Clock::now();
    during(windowSeconds);
    const double elapsed = seconds(Clock::now()) - seconds(start);
    return { (cpuOf(server) - serverBefore) / elapsed * 100, (cpuOf(getpid()) - processBefore) / elapsed * 100 };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const double voiceSeconds = argc > 2 ? std::max(5.0, atof(argv[2])) : 60;
    testing::VirtualRoom room;
    if (!room.ready()) {
        std::fprintf(stderr, "no PulseAudio server to make a room in\n");
        return 1;
    }
    EchoCanceller::Settings settings;
    settings.sourceMaster = room.microphone();
    settings.sinkMaster = room.speakers();
    EchoCanceller canceller(settings);
    QString error;
    if (!canceller.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir folder;
    const QString wav = userWav(folder);
    EspeakVoice voice;
    voice.setSink(canceller.sinkName());

    EspeakVoice plain;
    plain.setSink(room.speakers());
    const QString speakersMonitor = room.speakers() + QStringLiteral(".monitor");

    std::printf("== speech onset to the watch's signal, %d trials each (goal under 100 ms)\n", trials);
    latencies(room, canceller.sourceName(), canceller.voiceMonitorName(), voice, wav, trials, "echo canceller",
              { true, false });
    latencies(room, room.microphone(), speakersMonitor, plain, wav, trials, "raw microphone", { true });

    std::printf("== false barges over %.0f s of the agent's own voice at full volume (goal 0 with the canceller)\n", voiceSeconds);
    double spoken = 0;
    const int cancelled = falseBarges(voice, canceller.sourceName(), canceller.voiceMonitorName(), voiceSeconds, &spoken);
    std::printf("echo canceller and the watch's gate: %d false barges in %.1f s of voice\n", cancelled, spoken);
    const int raw = falseBarges(plain, room.microphone(), speakersMonitor, voiceSeconds, &spoken);
    std::printf("the same gate on the raw microphone: %d false barges in %.1f s of voice\n", raw, spoken);

    const std::optional<pid_t> server = soundServerPid();
    if (!server) {
        std::fprintf(stderr, "the sound server's process was not found; no CPU figures\n");
        return 0;
    }
    const double window = std::min(20.0, voiceSeconds);
    std::printf("== CPU in percent of one core, over %.0f s each (the virtual room's loopback runs throughout)\n", window);
    const auto speak = [](Voice& speaking, const QString& source, const QString& voiceMonitor) {
        return [&speaking, source, voiceMonitor](double windowSeconds) {
            std::optional<SpeechOnset> onset;
            if (!source.isEmpty()) {
                onset.emplace(source, voiceMonitor);
                onset->start();
            }
            const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(windowSeconds));
            for (int i = 0; Clock::now() < end; ++i) {
                SpeakerThread speaker(speaking, kUtterances.at(i % kUtterances.size()));
                waitFor([&] { return speaker.done() || Clock::now() >= end; }, windowSeconds + 60);
            }
        };
    };
    const Cpu on = cpuWhile(*server, window, speak(voice, canceller.sourceName(), canceller.voiceMonitorName()));
    const Cpu loaded = cpuWhile(*server, window, idleFor);
    canceller.stop();
    const Cpu off = cpuWhile(*server, window, speak(plain, QString(), QString()));
    const Cpu idle = cpuWhile(*server, window, idleFor);
    std::printf("voice speaking, barge by voice on:  sound server %.1f%%, this process %.1f%%\n", on.server, on.process);
    std::printf("voice speaking, barge by voice off: sound server %.1f%%, this process %.1f%%\n", off.server, off.process);
    std::printf("canceller loaded, nothing playing:  sound server %.1f%%\n", loaded.server);
    std::printf("no canceller, nothing playing:      sound server %.1f%%\n", idle.server);
    std::printf("the whole cost while speaking: %.1f%% of one core (sound server %.1f, watch %.1f); idle, loaded: %.1f%%\n",
                on.server + on.process - off.server - off.process, on.server - off.server, on.process - off.process,
                loaded.server - idle.server);
    return 0;
}
