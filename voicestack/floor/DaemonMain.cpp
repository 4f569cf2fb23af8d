#include "voicestack/floor/DaemonMain.h"

#include "voicestack/floor/FloorAddress.h"
#include "voicestack/floor/FloorDaemon.h"
#include "voicestack/floor/InstanceLock.h"
#include "voicestack/floor/SilentVoice.h"
#include "voicestack/history/HistoryWriter.h"
#include "voicestack/listen/EchoCanceller.h"
#include "voicestack/listen/Listener.h"
#include "voicestack/listen/MicrophoneProbe.h"
#include "voicestack/listen/SpeechOnset.h"
#include "voicestack/reply/ReplyInbox.h"
#include "voicestack/reply/UserTurn.h"
#include "voicestack/speech/SoundServer.h"
#include "voicestack/speech/SpeechText.h"
#include "voicestack/speech/VoiceChoice.h"
#include "voicestack/speech/VoiceConfig.h"
#include "platform/QtMessages.h"
#include "platform/TerminationSignals.h"
#include "platform/UserHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace voicestack {

namespace {

const char kHelp[] = R"(Usage: tellwickd [--socket PATH] [--voice auto|system|silent] [--print-socket]

The Tellwick floor daemon: the one speaker your agents share. Agents ask for
the floor with `tellwick say`; they speak one at a time, in the order they
asked. The overlay and the tool talk to it over a Unix socket.

  --socket PATH   listen at PATH instead of the usual place
  --voice KIND    auto (the default, or TELLWICK_VOICE): the engine named in
                  ~/.config/tellwick/voice.json when it is installed, else
                  the built-in eSpeak NG voice; system: always the built-in
                  voice; silent: no sound at all, each text taking the time
                  speaking it would (for machines without a sound server)
  --print-socket  print the path it would listen at and exit
  --help          show this text and exit
  --version       show the version and exit

Socket: TELLWICK_FLOOR_SOCKET when set, else $XDG_RUNTIME_DIR/tellwick/floor.sock,
else ~/.tellwick/run/floor.sock. Its folder is made 0700 when missing, and
refused when it belongs to someone else or others may enter it.

One daemon per socket. Exit codes: 0 stopped cleanly, or another daemon
already serves this socket; 1 cannot serve the floor; 2 bad command line.
)";

struct Options {
    QString socketPath;
    QString voice;
    bool help = false;
    bool version = false;
    bool printSocket = false;
};

std::optional<Options> parseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            options.version = true;
        } else if (std::strcmp(argument, "--voice") == 0 || std::strncmp(argument, "--voice=", 8) == 0) {
            const char* value = argument[7] == '=' ? argument + 8 : (i + 1 < argc ? argv[++i] : nullptr);
            options.voice = QString::fromLocal8Bit(value ? value : "");
            if (options.voice != QLatin1String("auto") && options.voice != QLatin1String("system")
                && options.voice != QLatin1String("silent")) {
                std::fputs("tellwickd: --voice takes auto, system or silent.\n", stderr);
                return std::nullopt;
            }
        } else if (std::strcmp(argument, "--print-socket") == 0) {
            options.printSocket = true;
        } else if (std::strcmp(argument, "--socket") == 0 || std::strncmp(argument, "--socket=", 9) == 0) {
            const char* value = argument[8] == '=' ? argument + 9 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value || !*value) {
                std::fputs("tellwickd: --socket needs a path.\n", stderr);
                return std::nullopt;
            }
            options.socketPath = QFileInfo(QFile::decodeName(value)).absoluteFilePath();
        } else {
            std::fprintf(stderr, "tellwickd: unknown argument \"%s\" (see --help).\n", argument);
            return std::nullopt;
        }
    }
    return options;
}

// The socket file is removed on the way out of a SIGTERM or SIGINT.
void quitOnSignals(QCoreApplication& app)
{
    platform::quitOnTerminationSignals(app);
    // A daemon outlives the terminal it was started from.
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Hundreds of clients at once need more descriptors than the usual soft
// limit of 1024 leaves once Qt has its own.
void raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// How far into an answer barge by voice begins to listen.
constexpr int kSpokenBargeWarmUpMs = 1000;

void say(const QString& sentence)
{
    std::fprintf(stderr, "tellwickd: %s\n", qPrintable(sentence));
}

std::unique_ptr<Voice> chooseVoice(QString kind, const VoiceConfig& config)
{
    if (kind.isEmpty())
        kind = qEnvironmentVariable("TELLWICK_VOICE");
    if (kind != QLatin1String("auto") && !kind.isEmpty() && !config.problem.isEmpty())
        say(config.problem);
    if (kind == QLatin1String("silent"))
        return std::make_unique<SilentVoice>();
    if (kind == QLatin1String("system"))
        return VoiceChoice::choose(VoiceConfig {});
    QString note;
    auto voice = VoiceChoice::choose(config, &note);
    if (!note.isEmpty())
        say(note);
    return voice;
}

// The history and the replies are written on a thread of their own, one
// after the other, so that a slow or locked disk never keeps the floor from
// answering.
struct Keeping {
    QThreadPool* pool = nullptr;
    std::shared_ptr<HistoryWriter> writer;
};

Keeping keeping(const VoiceConfig& config, QObject* owner)
{
    auto* pool = new QThreadPool(owner);
    pool->setMaxThreadCount(1);
    return { pool, std::make_shared<HistoryWriter>(HistoryWriter::defaultFolder(),
                                                   HistoryLimits { config.historyMaxBytes, config.clipsMaxBytes }) };
}

// A failure is said once, not at every utterance; speech goes on.
HistorySink historyWriter(const Keeping& keeping)
{
    return [pool = keeping.pool, writer = keeping.writer](const FinishedUtterance& done) {
        if (done.spoken.end == Spoken::End::Failed && done.spoken.wav.isEmpty())
            return; // nothing was heard, so there is nothing to keep
        HistoryRecord record;
        record.id = done.id;
        record.ts = done.ts;
        record.agentId = done.agentId;
        record.label = done.label;
        record.session = done.session;
        // What was heard: the text as the voice read it, without the
        // control characters and broken bytes an agent may have sent.
        record.text = SpeechText::clean(done.text);
        pool->start([writer, record, wav = done.spoken.wav] {
            const HistoryWriter::Result result = writer->append(record, wav);
            if (!result.ok && result.report)
                say(QStringLiteral("%1 Speech goes on; the history is not kept meanwhile.").arg(result.error));
        });
    };
}

// The user's words go where the agent's hook finds them, then into the
// history as the user's turn; the daemon (`context`) hears back on its own
// thread. Words said while no agent has spoken yet only go to the history.
ReplySink replyDelivery(const Keeping& keeping, QObject* context)
{
    return [keeping, context = QPointer<QObject>(context)](const UserReply& reply,
                                                           std::function<void(const ReplyDelivery&)> delivered) {
        keeping.pool->start([keeping, context, reply, delivered] {
            ReplyDelivery delivery;
            delivery.ok = true;
            if (!reply.agentId.isEmpty()) {
                ReplyInbox inbox;
                const ReplyInbox::Delivery left = inbox.deliver(reply.agentId, reply.text, reply.interrupted, reply.replyTo);
                delivery.ok = left.ok;
                delivery.error = left.error;
            }
            const UserTurn::Result turn = UserTurn::record(*keeping.writer, reply.agentId, reply.text);
            if (!turn.ok)
                say(QStringLiteral("%1 Your reply is not in the history.").arg(turn.error));
            if (context)
                QMetaObject::invokeMethod(context, [delivered, delivery] { delivered(delivery); }, Qt::QueuedConnection);
        });
    };
}

MicCheck listenToMicrophone()
{
    const MicrophoneProbe probe = MicrophoneProbe::run();
    return { probe.passed, probe.detail };
}

MicCheck probeMicrophone()
{
    QString error;
    if (SoundServer::microphonePresent(&error))
        return { true, QStringLiteral("a microphone is connected") };
    return { false, error.isEmpty() ? QStringLiteral("the sound server knows no microphone") : error };
}

} // namespace

int daemonMain(int argc, char** argv)
{
    const auto options = parseArguments(argc, argv);
    if (!options)
        return DaemonExit::badUsage;
    if (options->help) {
        std::fputs(kHelp, stdout);
        return DaemonExit::ok;
    }
    if (options->version) {
        std::printf("tellwickd %s\n", TELLWICK_VERSION);
        return DaemonExit::ok;
    }

    const QString socketPath = options->socketPath.isEmpty() ? FloorAddress::socketPath() : options->socketPath;
    if (options->printSocket) {
        std::printf("%s\n", QFile::encodeName(socketPath).constData());
        return DaemonExit::ok;
    }
    const QString unfit = FloorAddress::readyFolder(socketPath, FloorAddress::Create::Yes);
    if (!unfit.isEmpty()) {
        say(unfit);
        return DaemonExit::cannotServe;
    }
    InstanceLock lock;
    QString error;
    switch (lock.take(FloorAddress::lockPath(socketPath), &error)) {
    case InstanceLock::Outcome::Taken:
        break;
    case InstanceLock::Outcome::HeldByAnother:
        say(QStringLiteral("a floor daemon already serves %1.").arg(socketPath));
        return DaemonExit::alreadyServed;
    case InstanceLock::Outcome::Failed:
        say(error);
        return DaemonExit::cannotServe;
    }

    platform::quietQtNoise();
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    quitOnSignals(app);
    // Nothing is read relative to where it was started, and no folder is
    // kept busy by it.
    QDir::setCurrent(QStringLiteral("/"));

    FloorDaemonOptions daemonOptions;
    daemonOptions.socketPath = socketPath;
    daemonOptions.stackFolder = platform::homeDir() + QStringLiteral("/.quillet-tts");
    // No text longer than a voice speaks is taken, so that the agent hears
    // of the cut in its answer.
    daemonOptions.maxSpokenChars = SpeechText::kMaxChars;
    // A problem with the settings is said once, by the voice's choice.
    const VoiceConfig config = VoiceConfig::load();
    const Keeping kept = keeping(config, &app);
    std::unique_ptr<Voice> voice = chooseVoice(options->voice, config);
    // Barge by voice: the voice plays through the sound server's echo
    // canceller, so that a watch on what the canceller leaves of the
    // microphone hears the user and not the agent; the dictation listens
    // there too. The watch and the canceller outlive the daemon.
    EchoCanceller canceller;
    std::unique_ptr<SpeechOnset> onset;
    QString spokenBarge;
    Listener::Options listening;
    if (config.bargeByVoice) {
        if (canceller.start(&error)) {
            voice->setSink(canceller.sinkName());
            listening.limits.source = canceller.sourceName();
            onset = std::make_unique<SpeechOnset>(canceller.sourceName(), canceller.voiceMonitorName());
            spokenBarge = QStringLiteral("on");
        } else {
            spokenBarge = QStringLiteral("off (%1)").arg(error);
            say(QStringLiteral("barge by voice is off: %1").arg(error));
        }
    } else {
        // A canceller an earlier run loaded is no use to this one.
        EchoCanceller::removeLeftover();
    }
    Listener listener(listening);
    FloorDaemon daemon(std::move(voice), historyWriter(kept), probeMicrophone, daemonOptions);
    ListenParts parts { &listener, replyDelivery(kept, &daemon), listenToMicrophone, {}, spokenBarge };
    if (onset) {
        SpeechOnset* watch = onset.get();
        // The watch begins a moment into each answer: the canceller learns
        // the room from the voice's first syllables, and until it has, what
        // it lets through of them could pass for the user.
        auto* arm = new QTimer(&app);
        arm->setSingleShot(true);
        arm->setInterval(kSpokenBargeWarmUpMs);
        QObject::connect(arm, &QTimer::timeout, watch, &SpeechOnset::start);
        parts.voicePlaying = [watch, arm](bool playing) {
            if (playing) {
                arm->start();
            } else {
                arm->stop();
                watch->stop();
            }
        };
        QObject::connect(watch, &SpeechOnset::speechStarted, &daemon, &FloorDaemon::userSpoke);
        QObject::connect(watch, &SpeechOnset::failed, &daemon,
                         [](const QString& sentence) { say(QStringLiteral("barge by voice: %1").arg(sentence)); });
    }
    daemon.setListening(std::move(parts));
    switch (daemon.start(&error)) {
    case FloorServer::Listen::Ok:
        break;
    case FloorServer::Listen::AlreadyServed:
        say(error);
        return DaemonExit::alreadyServed;
    case FloorServer::Listen::Failed:
        say(error);
        return DaemonExit::cannotServe;
    }
    say(QStringLiteral("serving the floor at %1").arg(socketPath));
    const int code = app.exec();
    // Replies on their way are written before the daemon they report to
    // goes.
    kept.pool->waitForDone();
    return code;
}

} // namespace voicestack
