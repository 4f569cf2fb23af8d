// The floor daemon listening through a barge, with a listener the test
// scripts: whom the words go to and with which note, how the overlay's
// control files end a dictation, what the floor does when listening fails,
// hangs or is busy, and floorcheck's live probe, all through the real socket
// and the built tool.
#include "DaemonThread.h"
#include "FloorKit.h"
#include "RecordingVoice.h"

#include "platform/SmallFile.h"
#include "voicestack/floor/FloorProtocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <mutex>

using namespace voicestack;
using testing::DaemonThread;
using testing::Finished;
using testing::RawClient;
using testing::RecordingVoice;
using testing::finish;

namespace {

constexpr int kMsPerCharacter = 10;

// A listener that does what the test says. Everything but the counters
// runs on the daemon's thread.
class ScriptedListening : public Listening {
public:
    void prepare() override { ++prepared; }
    bool start(Done done) override
    {
        if (refuse || m_done)
            return false;
        m_done = std::move(done);
        ++started;
        return true;
    }
    // As a dictation does: Send now sends what was said so far, Clear
    // throws it away.
    void stop() override
    {
        ++stops;
        later({ HeardWords::End::Said, QStringLiteral("words so far"), {} });
    }
    void clear() override
    {
        ++clears;
        later({ HeardWords::End::Nothing, {}, {} });
    }
    Readiness readiness() const override { return { QStringLiteral("Scripted"), true, {} }; }

    // Drops the daemon's callback, before the daemon goes.
    void forget() { m_done = {}; }

    // The dictation ends with what it heard.
    void end(const HeardWords& heard)
    {
        if (auto done = std::exchange(m_done, {}))
            done(heard);
    }

    std::atomic_int prepared { 0 };
    std::atomic_int started { 0 };
    std::atomic_int stops { 0 };
    std::atomic_int clears { 0 };
    std::atomic_bool refuse { false };
    std::atomic_bool answersControls { true };

private:
    void later(const HeardWords& heard)
    {
        if (answersControls)
            QTimer::singleShot(0, [this, heard] { end(heard); });
    }

    Done m_done;
};

QByteArray sayLine(const QString& agent, const QString& text)
{
    FloorProtocol::Request request;
    request.op = FloorProtocol::Op::Say;
    request.agentId = agent;
    request.label = agent.toUpper();
    request.text = text;
    request.waitSeconds = 30;
    return FloorProtocol::encodeRequest(request);
}

QJsonObject json(const std::optional<QByteArray>& line)
{
    return line ? QJsonDocument::fromJson(*line).object() : QJsonObject();
}

const QString kGivenUtterance = QStringLiteral("20261213-101500-000001-0a1b2c3d");

} // namespace

class FloorListenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    ScriptedListening m_listening;
    std::mutex m_mutex;
    QList<UserReply> m_replies;
    std::atomic_bool m_deliver { true };
    QList<bool> m_playing; // what voicePlaying was told, under m_mutex
    MicCheck m_probe;
    std::unique_ptr<DaemonThread> m_daemon;
    QString m_socket;

    QString stackFolder() const { return m_home->path() + "/.quillet-tts"; }
    std::unique_ptr<QProcess> tool(const QStringList& arguments) const
    {
        return testing::startTool(arguments, m_socket, m_home->path());
    }
    QList<UserReply> replies()
    {
        const std::lock_guard lock(m_mutex);
        return m_replies;
    }
    QString state() { return m_daemon->snapshot().state; }
    void endDictation(const HeardWords& heard)
    {
        m_daemon->run([&] { m_listening.end(heard); });
    }
    bool writeControl(const QString& name)
    {
        return platform::makePrivateFolder(stackFolder())
            && platform::writeFileAtomically(stackFolder() + "/" + name, name == "listen_stop" ? "stop" : "clear");
    }

    void startDaemon(int listeningBargeMs)
    {
        if (m_daemon)
            cleanup();
        FloorDaemonOptions options;
        options.socketPath = m_socket;
        options.stackFolder = stackFolder();
        options.listeningBargeMs = listeningBargeMs;
        ListenParts parts;
        parts.listening = &m_listening;
        // Delivered on the next turn of the daemon's loop, as the real
        // writer thread answers.
        parts.replies = [this](const UserReply& reply, std::function<void(const ReplyDelivery&)> delivered) {
            ReplyDelivery delivery { m_deliver.load(), m_deliver ? QString() : QStringLiteral("The inbox is full.") };
            if (delivery.ok) {
                const std::lock_guard lock(m_mutex);
                m_replies.append(reply);
            }
            QTimer::singleShot(0, [delivered, delivery] { delivered(delivery); });
        };
        parts.liveProbe = [this] { return m_probe; };
        parts.voicePlaying = [this](bool playing) {
            const std::lock_guard lock(m_mutex);
            m_playing.append(playing);
        };
        m_daemon = std::make_unique<DaemonThread>(std::make_unique<RecordingVoice>(std::make_shared<RecordingVoice::Log>(),
                                                                                   kMsPerCharacter),
                                                  options, [] { return MicCheck { true, "test input" }; }, parts);
        QVERIFY(m_daemon->listening());
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_home->path() + "/run"));
        QFile::setPermissions(m_home->path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = m_home->path() + "/run/floor.sock";
        m_replies.clear();
        m_playing.clear();
        m_deliver = true;
        m_listening.refuse = false;
        m_listening.answersControls = true;
        m_listening.started = m_listening.prepared = m_listening.stops = m_listening.clears = 0;
        startDaemon(10000);
    }

    void cleanup()
    {
        m_daemon->run([this] { m_listening.forget(); });
        m_daemon.reset();
    }

    // Whom the words go to: the agent the user talked over, told that its
    // answer was cut short; the agent that spoke last when nobody speaks;
    // the agent picked in the viewer, even while another speaks.
    void wordsReachTheAgentTheUserAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<bool>("givenUtterance");
        QTest::newRow("the overlay's barge over a speaking agent") << "barge" << true << "a" << true << false;
        QTest::newRow("the overlay's barge after the agent finished") << "barge" << false << "a" << false << false;
        QTest::newRow("tellwick listen over a speaking agent") << "listen" << true << "a" << true << false;
        QTest::newRow("the viewer's reply to another agent") << "viewer" << true << "c" << false << true;
        QTest::newRow("the viewer's reply to the agent speaking") << "viewer-a" << true << "a" << true << true;
    }
    void wordsReachTheAgentTheUserAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, speaking);
        QFETCH(QString, agent);
        QFETCH(bool, interrupted);
        QFETCH(bool, givenUtterance);

        RawClient speaker(m_socket);
        QVERIFY(speaker.send(sayLine("a", speaking ? QString(500, 'a') : QStringLiteral("short"))));
        const QJsonObject began = json(speaker.readLine(2000));
        QCOMPARE(began.value("event").toString(), QString("speaking"));
        const QString spokenId = began.value("id").toString();
        if (!speaking)
            QVERIFY(json(speaker.readLine(5000)).value("ok").toBool());
        QCOMPARE(m_listening.prepared.load(), 1);

        std::unique_ptr<QProcess> listen;
        if (how == "barge") {
            RawClient overlay(m_socket);
            QVERIFY(overlay.send("{\"op\":\"barge\"}\n"));
            QVERIFY(json(overlay.readLine(2000)).value("ok").toBool());
        } else if (how == "listen") {
            listen = tool({ "listen" });
        } else {
            listen = tool({ "listen", "--agent", agent, "--reply-to", kGivenUtterance });
        }
        QTRY_COMPARE(m_listening.started.load(), 1);
        QCOMPARE(state(), QString("barge"));
        QCOMPARE(m_daemon->snapshot().holder, agent);
        if (speaking)
            QCOMPARE(json(speaker.readLine(2000)).value("reason").toString(), QString("interrupted"));

        endDictation({ HeardWords::End::Said, QStringLiteral("run the tests"), {} });
        QTRY_COMPARE(state(), QString("free"));
        QCOMPARE(replies().size(), 1);
        const UserReply reply = replies().first();
        QCOMPARE(reply.agentId, agent);
        QCOMPARE(reply.text, QString("run the tests"));
        QCOMPARE(reply.interrupted, interrupted);
        QCOMPARE(reply.replyTo, givenUtterance ? kGivenUtterance : spokenId);
        if (listen) {
            const Finished done = finish(*listen);
            QCOMPARE(done.code, 0);
            QCOMPARE(done.out, QString("listen: your words went to %1\n").arg(agent));
        }
    }

    // The overlay's Send now and Clear end the dictation, not the barge: the
    // floor frees once the words are where they go, or thrown away.
    void controlFilesEndTheDictation_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("delivered");
        QTest::newRow("Send now") << "listen_stop" << 1;
        QTest::newRow("Clear") << "listen_clear" << 0;
    }
    void controlFilesEndTheDictation()
    {
        QFETCH(QString, control);
        QFETCH(int, delivered);
        auto listen = tool({ "listen", "--agent", "b" });
        QTRY_COMPARE(m_listening.started.load(), 1);
        QVERIFY(writeControl(control));
        QTRY_COMPARE(state(), QString("free"));
        QCOMPARE(m_listening.stops.load(), control == "listen_stop" ? 1 : 0);
        QCOMPARE(m_listening.clears.load(), control == "listen_clear" ? 1 : 0);
        QCOMPARE(replies().size(), delivered);
        QVERIFY(!QFile::exists(stackFolder() + "/" + control));
        const Finished done = finish(*listen);
        if (delivered) {
            QCOMPARE(done.code, 0);
            QCOMPARE(replies().first().text, QString("words so far"));
        } else {
            QCOMPARE(done.code, 5);
            QCOMPARE(done.err, QString("tellwick: nothing was said, so nothing went to the agent.\n"));
        }
    }

    // However listening ends badly, the one who asked is told and the floor
    // comes back free; a failure stays on screen a moment, unless the user
    // closes it.
    void theFloorComesBackFree_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("deliver");
        QTest::addColumn<bool>("closeIt");
        QTest::addColumn<QString>("told");
        QTest::newRow("the microphone fails") << int(HeardWords::End::Failed) << true << false
                                              << "tellwick: the microphone went away.\n";
        QTest::newRow("the microphone fails, the user closes it") << int(HeardWords::End::Failed) << true << true
                                                                  << "tellwick: the microphone went away.\n";
        QTest::newRow("the inbox refuses") << int(HeardWords::End::Said) << false << false
                                           << "tellwick: the inbox is full.\n";
    }
    void theFloorComesBackFree()
    {
        QFETCH(int, end);
        QFETCH(bool, deliver);
        QFETCH(bool, closeIt);
        QFETCH(QString, told);
        m_deliver = deliver;
        m_listening.answersControls = false;
        auto listen = tool({ "listen", "--agent", "b" });
        QTRY_COMPARE(m_listening.started.load(), 1);
        QElapsedTimer clock;
        clock.start();
        endDictation({ HeardWords::End(end), QStringLiteral("some words"), QStringLiteral("The microphone went away.") });
        const Finished done = finish(*listen);
        QCOMPARE(done.code, 5);
        QCOMPARE(done.err, told);
        if (end == int(HeardWords::End::Failed)) {
            QCOMPARE(state(), QString("barge"));
            if (closeIt)
                QVERIFY(writeControl("listen_stop"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("free"), 6000);
        if (closeIt)
            QVERIFY2(clock.elapsed() < 2500, qPrintable(QString("free after %1 ms").arg(clock.elapsed())));
        QVERIFY(replies().isEmpty());
    }

    // A dictation that never ends frees the floor at the barge's limit, and
    // what it brings afterwards goes nowhere.
    void aDictationThatHangsFreesTheFloor()
    {
        startDaemon(400);
        auto listen = tool({ "listen", "--agent", "b" });
        QTRY_COMPARE(m_listening.started.load(), 1);
        m_listening.answersControls = false;
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("free"), 3000);
        QCOMPARE(m_listening.clears.load(), 1);
        const Finished done = finish(*listen);
        QCOMPARE(done.code, 3);
        QCOMPARE(done.err, QString("tellwick: listening did not end in time, so nothing went to the agent.\n"));
        endDictation({ HeardWords::End::Said, QStringLiteral("too late"), {} });
        QCOMPARE(state(), QString("free"));
        QVERIFY(replies().isEmpty());
    }

    // One dictation at a time: a second listen is refused while the user
    // speaks, and a listener still busy with the last one frees the floor.
    void oneDictationAtATime()
    {
        auto first = tool({ "listen", "--agent", "b" });
        QTRY_COMPARE(m_listening.started.load(), 1);
        const Finished second = finish(*tool({ "listen", "--agent", "c" }));
        QCOMPARE(second.code, 5);
        QCOMPARE(second.err, QString("tellwick: the user is already speaking.\n"));
        endDictation({ HeardWords::End::Said, QStringLiteral("first words"), {} });
        QCOMPARE(finish(*first).code, 0);
        QTRY_COMPARE(state(), QString("free"));

        m_listening.refuse = true;
        const Finished refused = finish(*tool({ "listen", "--agent", "b" }));
        QCOMPARE(refused.code, 5);
        QVERIFY2(refused.err.contains("still busy"), qPrintable(refused.err));
        QCOMPARE(state(), QString("free"));
        QCOMPARE(replies().size(), 1);
    }

    // Speaking over the agent's voice barges in as the button does, and only
    // while a voice plays; the watch is told when to listen.
    void speakingOverTheVoiceBargesIn()
    {
        auto playing = [this] {
            const std::lock_guard lock(m_mutex);
            return m_playing;
        };
        m_daemon->run([this] { m_daemon->daemon()->userSpoke(); });
        QCOMPARE(state(), QString("free"));

        RawClient first(m_socket);
        QVERIFY(first.send(sayLine("a", "short")));
        QCOMPARE(json(first.readLine(2000)).value("event").toString(), QString("speaking"));
        QVERIFY(json(first.readLine(5000)).value("ok").toBool());
        QTRY_COMPARE(playing(), (QList<bool> { true, false }));
        m_daemon->run([this] { m_daemon->daemon()->userSpoke(); });
        QCOMPARE(state(), QString("free"));
        QCOMPARE(m_listening.started.load(), 0);

        RawClient speaker(m_socket);
        QVERIFY(speaker.send(sayLine("a", QString(500, 'a'))));
        const QString spokenId = json(speaker.readLine(2000)).value("id").toString();
        QTRY_COMPARE(playing(), (QList<bool> { true, false, true }));
        m_daemon->run([this] { m_daemon->daemon()->userSpoke(); });
        QCOMPARE(state(), QString("barge"));
        QCOMPARE(playing(), (QList<bool> { true, false, true, false }));
        QCOMPARE(json(speaker.readLine(2000)).value("reason").toString(), QString("interrupted"));
        QCOMPARE(m_listening.started.load(), 1);
        endDictation({ HeardWords::End::Said, QStringLiteral("wait"), {} });
        QTRY_COMPARE(state(), QString("free"));
        QCOMPARE(replies().size(), 1);
        QVERIFY(replies().first().interrupted);
        QCOMPARE(replies().first().replyTo, spokenId);
    }

    // floorcheck records from the microphone while it holds the floor.
    void floorcheckListens_data()
    {
        QTest::addColumn<bool>("heard");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("printed");
        QTest::newRow("sound came") << true << "The microphone \"Desk\" delivered 1.0 s of sound, peaking at -31 dBFS." << 0
                                    << "heard: The microphone \"Desk\" delivered 1.0 s of sound, peaking at -31 dBFS.\n";
        QTest::newRow("only silence")
            << false << "The microphone \"Desk\" delivered only silence: is it switched off or turned all the way down?" << 5
            << "floorcheck: FAIL (the microphone \"Desk\" delivered only silence: is it switched off or turned all the way down?)\n";
        QTest::newRow("a hostile source name") << false << "The microphone \"\x1b[31mred\n\" is muted." << 5
                                               << "floorcheck: FAIL (the microphone \" [31mred \" is muted)\n";
    }
    void floorcheckListens()
    {
        QFETCH(bool, heard);
        QFETCH(QString, detail);
        QFETCH(int, code);
        QFETCH(QString, printed);
        m_probe = { heard, detail };
        const Finished done = finish(*tool({ "floorcheck" }));
        QCOMPARE(done.code, code);
        QVERIFY2(done.out.endsWith(printed), qPrintable(done.out));
        QCOMPARE(done.out.startsWith("floorcheck: PASS"), heard);

        const Finished check = finish(*tool({ "check" }));
        QVERIFY2(check.out.contains("\nlisten: Scripted\n"), qPrintable(check.out));
    }
};

QTEST_GUILESS_MAIN(FloorListenTest)
#include "tst_floord_listen.moc"
