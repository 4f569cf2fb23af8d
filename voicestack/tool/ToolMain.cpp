#include "voicestack/tool/ToolMain.h"

#include "voicestack/floor/FloorAddress.h"
#include "voicestack/floor/FloorProtocol.h"
#include "voicestack/reply/ReplyInbox.h"
#include "voicestack/tool/AgentHook.h"
#include "voicestack/tool/AgentIdentity.h"
#include "voicestack/tool/FloorClient.h"
#include "voicestack/tool/HistorySummary.h"
#include "voicestack/tool/ListenArguments.h"
#include "voicestack/tool/SayArguments.h"
#include "voicestack/tool/ToolExit.h"
#include "voicestack/tool/ToolText.h"
#include "TellwickHistory/HistoryPaths.h"
#include "platform/SmallFile.h"
#include "platform/UserHome.h"
#include "voicestack/wire/AgentWiring.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace voicestack {

namespace {

using FloorProtocol::Op;

const char kHelp[] = R"(Usage: tellwick VERB [ARGUMENTS]

Gives your agents a voice: they speak through one shared speaker, one at a
time, in the order they asked.

  status                 who holds the floor, who is present, whether hushed
  history show           a summary of what the agents have said
  say [OPTIONS] TEXT...  speak TEXT when the floor is free ("-": read stdin)
      --label NAME         the name shown for the agent (default: this folder's name)
      --agent ID           the agent's id (default: TELLWICK_AGENT_ID, else one
                           derived from --conversation, else from the terminal
                           session and this folder)
      --conversation C     the agent's conversation, as its host names it
      --session S          the agent's session name, kept in the history
      --timeout SECONDS    how long to wait for the floor (default 120)
  hush                   silence the agents; they wait until resume
  resume                 let the agents speak again
  check                  is the stack ready: floor, voice, microphone
  floorcheck             take the floor alone for a moment, then release it
  listen [--agent ID] [--reply-to UTTERANCE]
                         hear the user out and hand the words to that agent
                         (default: the agent the user talks over)
  hook EVENT             run by the coding agent at its Stop and
                         UserPromptSubmit events: hands it the user's spoken
                         replies (its JSON on stdin; always exits 0)
  wire [--undo]          teach the coding agent to speak through tellwick and
                         to take spoken replies (its skill, its hooks in
                         ~/.claude/settings.json, ~/.quillet-tts/tellwick_reply.sh,
                         ~/.tellwick/INSTALLED.json); --undo takes them back
  --help, --version

The floor daemon (tellwickd, beside this program) is started when a verb
needs it. Its socket: TELLWICK_FLOOR_SOCKET, else
$XDG_RUNTIME_DIR/tellwick/floor.sock, else ~/.tellwick/run/floor.sock.

status prints nothing at all when the floor daemon is not running.
Exit codes: 0 done, 1 the floor daemon cannot be reached (or went away),
2 bad command line, 3 timed out waiting for the floor, 4 interrupted or
hushed by the user, 5 refused or the voice failed.
)";

// Requests other than say and floorcheck are answered at once.
constexpr int kQuickReplyMs = 3000;
// A check waits for the voice's probe, which may synthesise a word.
constexpr int kCheckReplyMs = 15000;
// A listen is answered when the user has finished speaking.
constexpr int kListenReplyMs = 5 * 60 * 1000;
// A hook looks at the floor for an instant: the agent is waiting on it.
constexpr int kHookLookMs = 350;
// More text than the voice ever speaks is not worth sending; the daemon
// cuts it further and says so.
constexpr qsizetype kMostTextChars = 128 * 1024;
constexpr qint64 kMostStdinBytes = qint64(1) << 20;

void print(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

int complain(const QString& sentence, int code)
{
    std::fprintf(stderr, "tellwick: %s\n", qPrintable(sentence));
    return code;
}

int exitFor(const QString& reason)
{
    if (reason == FloorProtocol::Reason::timeout)
        return ToolExit::timedOut;
    if (reason == FloorProtocol::Reason::interrupted || reason == FloorProtocol::Reason::hushed)
        return ToolExit::interrupted;
    return ToolExit::failed;
}

// A sentence from the daemon, made to fit in one line of ours.
QString sentence(const QString& text)
{
    QString line = ToolText::printable(text);
    if (!line.isEmpty())
        line[0] = line[0].toLower();
    while (line.endsWith(QLatin1Char('.')))
        line.chop(1);
    return line;
}

// One request, its final reply (events before it go to onEvent).
struct Exchange {
    std::optional<FloorProtocol::Reply> reply;
    QString error; // set when there is no reply
    bool unreachable = false;
};

template <typename OnEvent>
Exchange exchange(const FloorProtocol::Request& request, FloorClient::Start start, int timeoutMs, OnEvent onEvent)
{
    Exchange result;
    FloorClient client(FloorAddress::socketPath());
    if (!client.open(start, &result.error)) {
        result.unreachable = true;
        return result;
    }
    if (!client.send(FloorProtocol::encodeRequest(request))) {
        result.unreachable = true;
        result.error = QStringLiteral("The floor daemon went away.");
        return result;
    }
    for (;;) {
        const auto line = client.readLine(timeoutMs);
        if (!line) {
            result.unreachable = true;
            result.error = QStringLiteral("The floor daemon went away.");
            return result;
        }
        auto reply = FloorProtocol::parseReply(*line);
        if (!reply) {
            result.error = QStringLiteral("The floor daemon answered something that is not JSON.");
            return result;
        }
        if (!reply->event.isEmpty()) {
            onEvent(*reply);
            continue;
        }
        result.reply = std::move(reply);
        return result;
    }
}

Exchange exchange(const FloorProtocol::Request& request, FloorClient::Start start, int timeoutMs)
{
    return exchange(request, start, timeoutMs, [](const FloorProtocol::Reply&) {});
}

// A failed exchange as the exit code and message of a verb.
int failure(const Exchange& done)
{
    if (done.unreachable)
        return complain(sentence(done.error) + QLatin1Char('.'), ToolExit::unreachable);
    if (!done.reply)
        return complain(sentence(done.error) + QLatin1Char('.'), ToolExit::failed);
    return complain(sentence(done.reply->error) + QLatin1Char('.'), exitFor(done.reply->reason));
}

int status()
{
    FloorProtocol::Request request;
    request.op = Op::Status;
    const Exchange done = exchange(request, FloorClient::Start::Never, kQuickReplyMs);
    // A floor that is down, or does not answer as it should, makes status
    // print nothing at all, not even an error: the console reads standard
    // output and error together and takes any text as a live stack.
    if (!done.reply || !done.reply->ok)
        return done.reply ? ToolExit::failed : ToolExit::unreachable;
    const auto snapshot = FloorSnapshot::fromJson(done.reply->body.value(QLatin1StringView("status")).toObject());
    if (!snapshot)
        return ToolExit::failed;
    print(ToolText::status(*snapshot));
    return ToolExit::ok;
}

int historyShow(const QStringList& arguments)
{
    if (arguments != QStringList { QStringLiteral("show") })
        return complain(QStringLiteral("usage: tellwick history show"), ToolExit::badUsage);
    print(HistorySummary::summarize(history::HistoryPaths().historyDir()) + QLatin1Char('\n'));
    return ToolExit::ok;
}

std::optional<QString> readStdin()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.read(kMostStdinBytes);
    return platform::decodeUtf8Lossy(bytes);
}

int say(const QStringList& arguments)
{
    QString error;
    auto parsed = SayArguments::parse(arguments, &error);
    if (!parsed)
        return complain(error, ToolExit::badUsage);
    if (parsed->fromStdin) {
        const auto text = readStdin();
        if (!text || text->trimmed().isEmpty())
            return complain(QStringLiteral("say read nothing to say from standard input."), ToolExit::badUsage);
        parsed->text = *text;
    }
    FloorProtocol::Request request;
    request.op = Op::Say;
    request.agentId = parsed->agentId.value_or(AgentIdentity::defaultAgentId(parsed->conversation));
    request.label = parsed->label.value_or(AgentIdentity::defaultLabel()).left(FloorProtocol::kMaxNameLength);
    request.session = parsed->session;
    request.text = parsed->text.left(kMostTextChars);
    request.waitSeconds = parsed->timeoutSeconds;

    const Exchange done = exchange(request, FloorClient::Start::IfNeeded, -1);
    if (!done.reply || !done.reply->ok)
        return failure(done);
    const QJsonObject& body = done.reply->body;
    QString line = QStringLiteral("spoke %1 words as %2").arg(body.value(QLatin1StringView("words")).toInteger())
                       .arg(ToolText::printable(request.label));
    if (body.contains(QLatin1StringView("cut_to")))
        line += QStringLiteral(" (the text was cut to its first %1 characters)").arg(body.value(QLatin1StringView("cut_to")).toInteger());
    print(line + QLatin1Char('\n'));
    return ToolExit::ok;
}

int hushOrResume(Op op)
{
    FloorProtocol::Request request;
    request.op = op;
    // A hush must hold for the agents that come next, so it starts the
    // daemon; nothing is hushed when no daemon runs, so resume does not.
    const Exchange done = exchange(request, op == Op::Hush ? FloorClient::Start::IfNeeded : FloorClient::Start::Never, kQuickReplyMs);
    if (!done.reply || !done.reply->ok)
        return failure(done);
    print(op == Op::Hush ? QStringLiteral("hushed: agents will wait until you resume\n") : QStringLiteral("resumed\n"));
    return ToolExit::ok;
}

int check()
{
    FloorProtocol::Request request;
    request.op = Op::Check;
    const Exchange done = exchange(request, FloorClient::Start::IfNeeded, kCheckReplyMs);
    if (!done.reply || !done.reply->ok) {
        const QString why = done.reply ? done.reply->error : done.error;
        print(ToolText::checkUnreachable(sentence(why)));
        return done.unreachable ? ToolExit::unreachable : ToolExit::failed;
    }
    print(ToolText::check(done.reply->body));
    return ToolExit::ok;
}

int floorcheck()
{
    FloorProtocol::Request request;
    request.op = Op::FloorCheck;
    const Exchange done = exchange(request, FloorClient::Start::IfNeeded, -1);
    if (!done.reply || !done.reply->ok) {
        const QString why = done.reply ? done.reply->error : done.error;
        print(ToolText::floorcheckFailed(sentence(why)));
        if (done.unreachable)
            return ToolExit::unreachable;
        return done.reply ? exitFor(done.reply->reason) : ToolExit::failed;
    }
    print(ToolText::floorcheckPassed(done.reply->body));
    return ToolExit::ok;
}

int listen(const QStringList& arguments)
{
    QString error;
    const auto parsed = ListenArguments::parse(arguments, &error);
    if (!parsed)
        return complain(error, ToolExit::badUsage);
    FloorProtocol::Request request;
    request.op = Op::Listen;
    request.agentId = parsed->agentId;
    request.replyTo = parsed->replyTo;
    const Exchange done = exchange(request, FloorClient::Start::IfNeeded, kListenReplyMs);
    if (done.reply && !done.reply->ok) {
        if (done.reply->reason == FloorProtocol::Reason::unavailable)
            return complain(QStringLiteral("the floor daemon cannot listen, so a spoken reply is not possible; type it to the agent instead."),
                            ToolExit::failed);
        if (done.reply->reason == FloorProtocol::Reason::badRequest)
            return complain(QStringLiteral("the floor daemon that runs does not take spoken replies (it answered: %1); restart it from this version.")
                                .arg(sentence(done.reply->error)),
                            ToolExit::failed);
    }
    if (!done.reply || !done.reply->ok)
        return failure(done);
    const QString to = done.reply->body.value(QLatin1StringView("agent_id")).toString();
    print(to.isEmpty() ? QStringLiteral("listen: your words were handed over\n")
                       : QStringLiteral("listen: your words went to %1\n").arg(ToolText::printable(to)));
    return ToolExit::ok;
}

std::optional<FloorSnapshot> currentFloor()
{
    FloorProtocol::Request request;
    request.op = Op::Status;
    const Exchange done = exchange(request, FloorClient::Start::Never, kHookLookMs);
    if (!done.reply || !done.reply->ok)
        return std::nullopt;
    return FloorSnapshot::fromJson(done.reply->body.value(QLatin1StringView("status")).toObject());
}

// Whatever happens, a hook ends with 0: the agent reads 2 as a block of the
// hook's own, and anything else as a failure to show the user.
int hook(const QStringList& arguments)
{
    if (arguments.size() != 1) {
        std::fputs("tellwick hook: needs the event's name, as in `tellwick hook Stop`; nothing handed over\n", stderr);
        return ToolExit::ok;
    }
    const BoundedInput input = BoundedInput::read(STDIN_FILENO, AgentHook::kMaxInputBytes, AgentHook::kInputTimeoutMs);
    ReplyInbox inbox;
    const AgentHook::Outcome outcome = AgentHook(inbox, currentFloor).run(arguments.first(), input);
    std::fwrite(outcome.standardOutput.constData(), 1, size_t(outcome.standardOutput.size()), stdout);
    if (!outcome.note.isEmpty())
        std::fprintf(stderr, "tellwick hook: %s\n", qPrintable(ToolText::printable(outcome.note)));
    return ToolExit::ok;
}

int wire(const QStringList& arguments)
{
    const bool undo = arguments == QStringList { QStringLiteral("--undo") };
    if (!arguments.isEmpty() && !undo)
        return complain(QStringLiteral("usage: tellwick wire [--undo]"), ToolExit::badUsage);
    // The skill names this very program, wherever it was installed.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const AgentWiring wiring(platform::homeDir(), self, QStringLiteral(TELLWICK_VERSION));
    const AgentWiring::Outcome outcome = undo ? wiring.undo() : wiring.wire();
    print(outcome.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return outcome.ok ? ToolExit::ok : ToolExit::failed;
}

} // namespace

int toolMain(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.isEmpty()) {
        std::fputs(kHelp, stderr);
        return ToolExit::badUsage;
    }
    const QString verb = arguments.takeFirst();
    if (verb == QLatin1StringView("--help") || verb == QLatin1StringView("-h") || verb == QLatin1StringView("help")) {
        std::fputs(kHelp, stdout);
        return ToolExit::ok;
    }
    if (verb == QLatin1StringView("--version")) {
        std::printf("tellwick %s\n", TELLWICK_VERSION);
        return ToolExit::ok;
    }
    if (verb == QLatin1StringView("say"))
        return say(arguments);
    if (verb == QLatin1StringView("history"))
        return historyShow(arguments);
    if (verb == QLatin1StringView("wire"))
        return wire(arguments);
    if (verb == QLatin1StringView("listen"))
        return listen(arguments);
    if (verb == QLatin1StringView("hook"))
        return hook(arguments);
    if (!arguments.isEmpty())
        return complain(QStringLiteral("%1 takes no arguments.").arg(verb), ToolExit::badUsage);
    if (verb == QLatin1StringView("status"))
        return status();
    if (verb == QLatin1StringView("hush"))
        return hushOrResume(Op::Hush);
    if (verb == QLatin1StringView("resume"))
        return hushOrResume(Op::Resume);
    if (verb == QLatin1StringView("check"))
        return check();
    if (verb == QLatin1StringView("floorcheck"))
        return floorcheck();
    return complain(QStringLiteral("unknown verb \"%1\" (see tellwick --help).").arg(ToolText::printable(verb)), ToolExit::badUsage);
}

} // namespace voicestack
