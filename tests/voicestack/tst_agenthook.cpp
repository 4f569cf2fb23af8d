// The agent's side of a spoken reply, through the built tool: `tellwick hook`
// fed the JSON the coding agent's hooks receive hands the waiting words over
// in the form the agent acts on (a Stop blocked with the words as its reason,
// a prompt given them as context), waits for a user still talking to this
// agent, and never gets in the agent's way whatever comes in; `say` and the
// hook agree on who the agent is; `listen` asks the floor and says what came
// back.
#include "FloorKit.h"

#include "support/FloorServerFixture.h"
#include "support/TestHome.h"
#include "voicestack/reply/ReplyInbox.h"
#include "voicestack/reply/ReplyText.h"
#include "voicestack/tool/AgentIdentity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using testing::Finished;
using voicestack::ReplyInbox;
namespace AgentIdentity = voicestack::AgentIdentity;

namespace {

const QString kConversation = "7617cc48-8480-4d24-b52d-4b107c2a7701";

QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QByteArray stopInput(const QString& session, const QString& cwd, bool active = false)
{
    return QJsonDocument(QJsonObject { { "session_id", session },
                                       { "transcript_path", "/home/u/.claude/projects/p/" + session + ".jsonl" },
                                       { "cwd", cwd },
                                       { "permission_mode", "default" },
                                       { "hook_event_name", "Stop" },
                                       { "stop_hook_active", active } })
        .toJson(QJsonDocument::Compact);
}

QByteArray promptInput(const QString& session, const QString& cwd)
{
    return QJsonDocument(QJsonObject { { "session_id", session },
                                       { "transcript_path", "/tmp/t.jsonl" },
                                       { "cwd", cwd },
                                       { "hook_event_name", "UserPromptSubmit" },
                                       { "prompt", "Write a function to calculate the factorial of a number" } })
        .toJson(QJsonDocument::Compact);
}

QString statusLine(const QString& state, const QString& holder)
{
    return QString("{\"ok\":true,\"status\":{\"state\":\"%1\",\"holder\":\"%2\",\"registry\":[]}}\n").arg(state, holder);
}

} // namespace

class AgentHookTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::TestHome> m_home;
    QString m_socket;

    QString inboxFolder() const { return m_home->file(".quillet-tts/replies"); }

    // The tool with the test's home and socket; extra variables on top, and
    // the agent's own (TELLWICK_AGENT_ID, CLAUDE_PROJECT_DIR) cleared.
    std::unique_ptr<QProcess> tool(const QStringList& arguments, const QString& folder = {},
                                   const QList<QPair<QString, QString>>& variables = {}) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TELLWICK_AGENT_ID");
        environment.remove("CLAUDE_PROJECT_DIR");
        environment.insert("TELLWICK_FLOOR_SOCKET", m_socket);
        environment.insert("TELLWICK_HOME", m_home->path());
        environment.insert("XDG_CONFIG_HOME", m_home->path() + "/.config");
        environment.insert("TELLWICK_VOICE", "silent");
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(folder.isEmpty() ? m_home->path() : folder);
        process->start(testing::toolProgram(), arguments);
        return process;
    }

    Finished hook(const QString& event, const QByteArray& input, const QString& folder = {},
                  const QList<QPair<QString, QString>>& variables = {}) const
    {
        auto process = tool({ "hook", event }, folder, variables);
        process->write(input);
        process->closeWriteChannel();
        return testing::finish(*process);
    }

    QString folderNamed(const QString& name) const
    {
        const QString path = m_home->file(name);
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<testing::TestHome>();
        QDir().mkpath(m_home->file("run"));
        QFile::setPermissions(m_home->file("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = m_home->file("run/floor.sock");
    }

    void cleanup() { m_home.reset(); }

    void handsOverWhatTheAgentIsOwed_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("addressedTo"); // conversation, abc123, project, here or chosen
        QTest::addColumn<QString>("expected");    // block, context or nothing

        const QString project = "@project"; // stands for the project folder, made in the test
        const auto stop = [](const QString& session, const QString& cwd, bool active = false) {
            return QString::fromUtf8(stopInput(session, cwd, active));
        };
        // The samples of the agent's hook reference, as printed there.
        QTest::newRow("the reference's Stop sample")
            << "Stop"
            << R"({"session_id": "abc123", "transcript_path": "~/.claude/projects/.../00893aaf-19fa-41d2-8238-13269b9b3ca0.jsonl",
                   "hook_event_name": "Stop", "stop_hook_active": true})"
            << "abc123" << "block";
        QTest::newRow("the reference's UserPromptSubmit sample")
            << "UserPromptSubmit"
            << R"({"session_id": "abc123", "transcript_path": "/Users/.../.claude/projects/.../00893aaf-19fa-41d2-8238-13269b9b3ca0.jsonl",
                   "cwd": "/Users/...", "hook_event_name": "UserPromptSubmit",
                   "prompt": "Write a function to calculate the factorial of a number"})"
            << "abc123" << "context";
        QTest::newRow("stop, its conversation") << "Stop" << stop(kConversation, project) << "conversation" << "block";
        QTest::newRow("stop in a turn a reply continued") << "Stop" << stop(kConversation, project, true) << "conversation" << "block";
        QTest::newRow("stop, another conversation") << "Stop" << stop("another-one", project) << "conversation" << "nothing";
        QTest::newRow("prompt, its conversation") << "UserPromptSubmit" << QString::fromUtf8(promptInput(kConversation, project))
                                                  << "conversation" << "context";
        QTest::newRow("stop, said in the folder of its cwd") << "Stop" << stop("", project) << "project" << "block";
        QTest::newRow("stop, a placeholder for a session") << "Stop" << stop("${CLAUDE_SESSION_ID}", "") << "here" << "block";
        QTest::newRow("stop, no fields at all") << "Stop" << "{}" << "here" << "block";
        QTest::newRow("fields of the wrong type")
            << "Stop" << R"({"session_id":5,"cwd":["/"],"stop_hook_active":"yes","hook_event_name":7})" << "here" << "block";
        QTest::newRow("a cwd that is no folder") << "Stop" << stop("", "relative/../path") << "here" << "block";
        QTest::newRow("the user's own agent id") << "Stop" << stop(kConversation, project) << "chosen" << "block";
        QTest::newRow("another event's input") << "Stop" << QString::fromUtf8(promptInput(kConversation, project)) << "conversation"
                                               << "nothing";
        QTest::newRow("an event without replies") << "SessionStart" << stop(kConversation, project) << "conversation" << "nothing";
    }

    void handsOverWhatTheAgentIsOwed()
    {
        QFETCH(QString, event);
        QFETCH(QString, input);
        QFETCH(QString, addressedTo);
        QFETCH(QString, expected);
        const QString project = folderNamed("project");
        const QString here = folderNamed("elsewhere");
        input.replace("@project", project);
        QList<QPair<QString, QString>> variables;
        QString agent;
        if (addressedTo == "conversation") {
            agent = AgentIdentity::agentIdForConversation(kConversation);
        } else if (addressedTo == "abc123") {
            agent = AgentIdentity::agentIdForConversation(addressedTo);
        } else if (addressedTo == "project") {
            agent = AgentIdentity::agentIdForFolder(project);
        } else if (addressedTo == "here") {
            agent = AgentIdentity::agentIdForFolder(here);
        } else {
            agent = "my own agent";
            variables << QPair<QString, QString>("TELLWICK_AGENT_ID", agent);
        }
        ReplyInbox inbox(inboxFolder());
        QVERIFY(inbox.deliver(agent, "Run the \"tests\" now.\nThen stop.", true, "u1").ok);

        const Finished done = hook(event, input.toUtf8(), here, variables);
        QCOMPARE(done.code, 0);
        const QJsonObject out = json(done.out);
        if (expected == "block") {
            QCOMPARE(out.value("decision").toString(), QString("block"));
            const QString reason = out.value("reason").toString();
            QVERIFY2(reason.contains("Run the \"tests\" now.\nThen stop."), qPrintable(reason));
            QCOMPARE(reason.count(voicestack::ReplyText::interruptedNote), 1);
            QVERIFY(!out.contains("continue")); // that would end the agent's turn instead
        } else if (expected == "context") {
            const QJsonObject specific = out.value("hookSpecificOutput").toObject();
            QCOMPARE(specific.value("hookEventName").toString(), QString("UserPromptSubmit"));
            QVERIFY(specific.value("additionalContext").toString().contains("Run the \"tests\" now."));
            QVERIFY(!out.contains("decision")); // a block would erase the user's prompt
        } else {
            QCOMPARE(done.out, QString());
        }
        // What was handed over is gone; what was not still waits.
        QCOMPARE(inbox.claim({ agent }).size(), expected == "nothing" ? 1 : 0);
    }

    // A hook must never get in the agent's way: exit 0, nothing on standard
    // output, one line on standard error, and the words still waiting.
    void badInputNeverGetsInTheAgentsWay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QString>("said");

        const QStringList stop { "hook", "Stop" };
        QTest::newRow("not JSON") << stop << QByteArray("Stop!") << false << "not a JSON object";
        QTest::newRow("nothing at all") << stop << QByteArray() << false << "not a JSON object";
        QTest::newRow("a list") << stop << QByteArray("[{\"session_id\":\"x\"}]") << false << "not a JSON object";
        QTest::newRow("broken UTF-8") << stop << QByteArray("{\"session_id\":\"\xff\xfe\"}") << false << "not a JSON object";
        QTest::newRow("cut off") << stop << stopInput(kConversation, "/").left(40) << false << "not a JSON object";
        QTest::newRow("9 MiB") << stop << "{\"last_assistant_message\":\"" + QByteArray(9 << 20, 'x') + "\"}" << false << "larger than 8 MiB";
        QTest::newRow("input that never ends") << stop << QByteArray("{\"session_id\":") << true << "did not end within 5 s";
        QTest::newRow("no event") << QStringList { "hook" } << stopInput(kConversation, "/") << false << "needs the event's name";
        QTest::newRow("two events") << QStringList { "hook", "Stop", "UserPromptSubmit" } << stopInput(kConversation, "/") << false
                                    << "needs the event's name";
    }

    void badInputNeverGetsInTheAgentsWay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(bool, keepOpen);
        QFETCH(QString, said);
        const QString agent = AgentIdentity::agentIdForConversation(kConversation);
        ReplyInbox inbox(inboxFolder());
        QVERIFY(inbox.deliver(agent, "words", false, {}).ok);

        auto process = tool(arguments);
        process->write(input);
        if (!keepOpen)
            process->closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        const Finished done = testing::finish(*process, 15000);
        QCOMPARE(done.code, 0);
        QCOMPARE(done.out, QString());
        QCOMPARE(done.err.count('\n'), 1);
        QVERIFY2(done.err.startsWith("tellwick hook: ") && done.err.contains(said), qPrintable(done.err));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString("ended after %1 ms").arg(clock.elapsed())));
        QCOMPARE(inbox.claim({ agent }).size(), 1);
    }

    // The user interrupted this agent to answer it: the agent stops while the
    // user is still talking, and its hook waits for the words.
    void aStopWaitsForTheWordsOfAUserTalkingToThisAgent()
    {
        const QString agent = AgentIdentity::agentIdForConversation(kConversation);
        testing::FloorServerFixture floor(m_socket);
        QVERIFY(floor.listening());
        floor.replyWith(statusLine("barge", agent).toUtf8());
        auto process = tool({ "hook", "Stop" });
        process->write(stopInput(kConversation, m_home->path()));
        process->closeWriteChannel();
        QTRY_VERIFY(floor.connections() >= 2); // it looked at the floor, and looks again while it waits
        QVERIFY(process->state() == QProcess::Running);
        ReplyInbox inbox(inboxFolder());
        QVERIFY(inbox.deliver(agent, "open the parser", true, "u9").ok);
        const Finished done = testing::finish(*process, 10000);
        QCOMPARE(done.code, 0);
        QVERIFY2(json(done.out).value("reason").toString().contains("open the parser"), qPrintable(done.out));
        QVERIFY(floor.requests().first().contains("\"op\":\"status\""));
    }

    void aStopWaitsNoLongerThanTheUserTalks_data()
    {
        QTest::addColumn<QString>("firstLook");
        QTest::addColumn<QString>("thenLook");
        QTest::addColumn<int>("mostMs");
        // (A hook that waited when it should not would wait 45 s.)
        QTest::newRow("the user talks to another agent") << statusLine("barge", "agent-other") << "" << 3000;
        QTest::newRow("an agent speaks") << statusLine("held", "@me") << "" << 3000;
        QTest::newRow("no floor daemon") << "" << "" << 3000;
        QTest::newRow("a floor that answers garbage") << "{\"status\":" << "" << 3000;
        QTest::newRow("the user stops talking without words") << statusLine("barge", "@me") << statusLine("free", "") << 8000;
    }

    void aStopWaitsNoLongerThanTheUserTalks()
    {
        QFETCH(QString, firstLook);
        QFETCH(QString, thenLook);
        QFETCH(int, mostMs);
        const QString agent = AgentIdentity::agentIdForConversation(kConversation);
        std::unique_ptr<testing::FloorServerFixture> floor;
        if (!firstLook.isEmpty()) {
            floor = std::make_unique<testing::FloorServerFixture>(m_socket);
            floor->replyWith(firstLook.replace("@me", agent).toUtf8());
        }
        QElapsedTimer clock;
        clock.start();
        auto process = tool({ "hook", "Stop" });
        process->write(stopInput(kConversation, m_home->path()));
        process->closeWriteChannel();
        if (!thenLook.isEmpty()) {
            QTRY_VERIFY(floor->connections() >= 1);
            floor->replyWith(thenLook.toUtf8());
        }
        const Finished done = testing::finish(*process, 20000);
        QCOMPARE(done.code, 0);
        QCOMPARE(done.out, QString());
        QVERIFY2(clock.elapsed() < mostMs, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
    }

    // The skill has the agent run say with its conversation; the hook gets
    // the same conversation as its session id. Both must name one agent.
    void sayAndHookAgreeOnTheAgent_data()
    {
        QTest::addColumn<QStringList>("sayOptions");
        QTest::addColumn<QByteArray>("hookInput");
        QTest::addColumn<QString>("agent");

        QTest::newRow("the conversation") << QStringList { "--conversation", kConversation }
                                          << stopInput(kConversation, "/") << AgentIdentity::agentIdForConversation(kConversation);
        // An agent's host that leaves the skill's placeholder as it is: both
        // fall back to the terminal session and the folder.
        QTest::newRow("a placeholder left as it was") << QStringList { "--conversation", "${CLAUDE_SESSION_ID}" }
                                                      << stopInput("${CLAUDE_SESSION_ID}", "@project") << "@project";
        QTest::newRow("an empty conversation") << QStringList { "--conversation=" } << stopInput("", "@project") << "@project";
    }

    void sayAndHookAgreeOnTheAgent()
    {
        QFETCH(QStringList, sayOptions);
        QFETCH(QByteArray, hookInput);
        QFETCH(QString, agent);
        const QString project = folderNamed("project");
        hookInput.replace("@project", project.toUtf8());
        if (agent == "@project")
            agent = AgentIdentity::agentIdForFolder(project);
        testing::FloorServerFixture floor(m_socket);
        floor.replyWith("{\"ok\":true,\"id\":\"20260105-142233-123456-9f3a0c1d\",\"words\":2}\n");

        auto say = tool(QStringList { "say", "--label", "project" } + sayOptions + QStringList { "All done." }, project);
        const Finished said = testing::finish(*say);
        QCOMPARE(said.code, 0);
        const QJsonObject request = QJsonDocument::fromJson(floor.requests().first()).object();
        QCOMPARE(request.value("agent_id").toString(), agent);

        ReplyInbox inbox(inboxFolder());
        QVERIFY(inbox.deliver(request.value("agent_id").toString(), "good, now commit", false, {}).ok);
        const Finished done = hook("Stop", hookInput, folderNamed("elsewhere"));
        QVERIFY2(json(done.out).value("reason").toString().contains("good, now commit"), qPrintable(done.out + done.err));
    }

    void listenAsksTheFloorAndSaysWhatCameBack_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");

        QTest::newRow("delivered") << QByteArray("{\"ok\":true,\"agent_id\":\"agent-1\"}\n") << 0 << "listen: your words went to agent-1";
        QTest::newRow("the daemon cannot listen")
            << QByteArray("{\"ok\":false,\"error\":\"This floor daemon cannot listen.\",\"reason\":\"unavailable\"}\n") << 5
            << "tellwick: the floor daemon cannot listen";
        QTest::newRow("a daemon older than listen")
            << QByteArray("{\"ok\":false,\"error\":\"Unknown op.\",\"reason\":\"bad-request\"}\n") << 5
            << "does not take spoken replies (it answered: unknown op)";
        QTest::newRow("the user hushed") << QByteArray("{\"ok\":false,\"error\":\"The user hushed the voices.\",\"reason\":\"hushed\"}\n")
                                         << 4 << "tellwick: the user hushed the voices.";
        QTest::newRow("garbage") << QByteArray("}{\n") << 5 << "not JSON";
    }

    void listenAsksTheFloorAndSaysWhatCameBack()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, code);
        QFETCH(QString, said);
        testing::FloorServerFixture floor(m_socket);
        floor.replyWith(answer);
        const QString agent = "$(rm -rf ~) \"ada\" 'x' `id`";
        auto process = tool({ "listen", "--agent", agent, "--reply-to=20260105-142233-123456-9f3a0c1d" });
        const Finished done = testing::finish(*process);
        QCOMPARE(done.code, code);
        QVERIFY2((code == 0 ? done.out : done.err).contains(said), qPrintable(done.out + done.err));
        const QJsonObject request = QJsonDocument::fromJson(floor.requests().value(0)).object();
        QCOMPARE(request.value("op").toString(), QString("listen"));
        QCOMPARE(request.value("agent_id").toString(), agent);
        QCOMPARE(request.value("reply_to").toString(), QString("20260105-142233-123456-9f3a0c1d"));
    }

    void listenRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("a line break") << QStringList { "--agent", "ada\nfloor: free" };
        QTest::newRow("an escape") << QStringList { "--reply-to", "u1\x1b[2J" };
        QTest::newRow("a page") << QStringList { "--agent", QString(257, 'a') };
        QTest::newRow("empty") << QStringList { "--agent=" };
        QTest::newRow("no value") << QStringList { "--reply-to" };
        QTest::newRow("twice") << QStringList { "--agent", "a", "--agent", "b" };
        QTest::newRow("unknown") << QStringList { "--everyone" };
        QTest::newRow("words") << QStringList { "hello" };
    }

    void listenRefusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        testing::FloorServerFixture floor(m_socket);
        floor.replyWith("{\"ok\":true}\n");
        const Finished done = testing::finish(*tool(QStringList { "listen" } + arguments));
        QCOMPARE(done.code, 2);
        QCOMPARE(done.err.count('\n'), 1);
        QCOMPARE(floor.connections(), 0);
    }
};

QTEST_GUILESS_MAIN(AgentHookTest)
#include "tst_agenthook.moc"
