// The floor daemon on a real socket, with a voice that writes down what it
// speaks, driven by the built tellwick tool and by raw clients: turns taken
// in order and never overlapping, hush and barge cutting a sentence short,
// clients that leave, and the overlay's and the console's own readers
// reading what the daemon and the tool really say.
#include "DaemonThread.h"
#include "FloorKit.h"
#include "RecordingVoice.h"

#include "Tellwick/voice/FloorStatus.h"
#include "glow/FloorSocket.h"
#include "glow/StatusReply.h"
#include "platform/SmallFile.h"
#include "voicestack/floor/FloorProtocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <sys/stat.h>

using namespace voicestack;
using testing::DaemonThread;
using testing::RawClient;
using testing::Finished;
using testing::finish;
using testing::RecordingVoice;

namespace {

// Ten milliseconds a character: a sentence of 30 characters takes 0.3 s.
constexpr int kMsPerCharacter = 10;

QByteArray sayLine(const QString& agent, const QString& label, const QString& text, double waitSeconds = 30)
{
    FloorProtocol::Request request;
    request.op = FloorProtocol::Op::Say;
    request.agentId = agent;
    request.label = label;
    request.text = text;
    request.waitSeconds = waitSeconds;
    return FloorProtocol::encodeRequest(request);
}

QJsonObject json(const std::optional<QByteArray>& line)
{
    return line ? QJsonDocument::fromJson(*line).object() : QJsonObject();
}

} // namespace

class FloorDaemonTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::shared_ptr<RecordingVoice::Log> m_voice;
    std::unique_ptr<DaemonThread> m_daemon;
    QString m_socket;

    QString stackFolder() const { return m_home->path() + "/.quillet-tts"; }
    std::unique_ptr<QProcess> tool(const QStringList& arguments) const
    {
        return testing::startTool(arguments, m_socket, m_home->path());
    }
    Finished runTool(const QStringList& arguments) const
    {
        auto process = tool(arguments);
        return finish(*process);
    }
    // Waits until the voice has begun its nth sentence (from 1).
    bool voiceBegan(int count, int timeoutMs = 5000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (m_voice->entries().size() >= count)
                return true;
            QThread::msleep(2);
        }
        return false;
    }
    std::optional<QString> statusReply() const
    {
        return glow::floorRequest(m_socket, glow::FloorSocket::kStatusRequest, glow::FloorSocket::kStatusTimeoutMs);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("TELLWICK_HOME", m_home->path().toUtf8());
        QVERIFY(QDir().mkpath(m_home->path() + "/run"));
        QFile::setPermissions(m_home->path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = m_home->path() + "/run/floor.sock";
        m_voice = std::make_shared<RecordingVoice::Log>();
        FloorDaemonOptions options;
        options.socketPath = m_socket;
        options.stackFolder = stackFolder();
        options.checkWaitSeconds = 0.5;
        options.maxSpokenChars = 100;
        m_daemon = std::make_unique<DaemonThread>(std::make_unique<RecordingVoice>(m_voice, kMsPerCharacter), options,
                                                  [] { return MicCheck { true, "test input" }; });
        QVERIFY(m_daemon->listening());
    }

    void cleanup()
    {
        m_daemon.reset();
        qunsetenv("TELLWICK_HOME");
    }

    void saysTakeTurnsInTheOrderAsked()
    {
        const QStringList names { "Ada", "Bob", "Cy" };
        std::vector<std::unique_ptr<QProcess>> says;
        for (const QString& name : names)
            says.push_back(tool({ "say", "--agent", name.toLower(), "--label", name, QString("%1 speaks a sentence of some length").arg(name) }));
        for (qsizetype i = 0; i < names.size(); ++i) {
            const Finished done = finish(*says[size_t(i)]);
            QCOMPARE(done.code, 0);
            QVERIFY2(done.out.startsWith("spoke 7 words as " + names.at(i)), qPrintable(done.out));
        }

        // Spoken in the order the daemon heard them ask, one after another.
        QStringList asked;
        for (const DaemonThread::Arrival& arrival : m_daemon->arrivals())
            asked << arrival.request.label;
        const QList<RecordingVoice::Entry> spoken = m_voice->entries();
        QCOMPARE(spoken.size(), 3);
        for (qsizetype i = 0; i < spoken.size(); ++i) {
            QVERIFY(spoken.at(i).text.startsWith(asked.at(i) + " speaks"));
            QVERIFY(!spoken.at(i).cancelled);
            if (i > 0)
                QVERIFY2(spoken.at(i).startMs >= spoken.at(i - 1).endMs, "two sentences overlapped");
        }
        // The history is handed each of them, in the same order, just after
        // each answer has gone.
        QTRY_COMPARE(m_daemon->history().size(), 3);
        const QList<FinishedUtterance> history = m_daemon->history();
        for (qsizetype i = 0; i < history.size(); ++i) {
            QCOMPARE(history.at(i).label, asked.at(i));
            QCOMPARE(history.at(i).end, FloorEnd::Finished);
            QVERIFY(history.at(i).ts > 1.7e9);
        }
        QVERIFY(history.at(0).id != history.at(1).id);
        QCOMPARE(m_daemon->snapshot().state, QString("free"));
    }

    void hushCutsTheSentenceShort()
    {
        auto say = tool({ "say", "--label", "Ada", QString(90, 'a') });
        QVERIFY(voiceBegan(1));
        const Finished hush = runTool({ "hush" });
        QCOMPARE(hush.code, 0);
        const Finished said = finish(*say);
        QCOMPARE(said.code, 4);
        QCOMPARE(said.err, QString("tellwick: the user hushed the voices.\n"));

        qint64 hushedAt = 0;
        for (const DaemonThread::Arrival& arrival : m_daemon->arrivals()) {
            if (arrival.request.op == FloorProtocol::Op::Hush)
                hushedAt = arrival.atMs;
        }
        const RecordingVoice::Entry cut = m_voice->entries().first();
        QVERIFY(cut.cancelled);
        QVERIFY2(cut.endMs - hushedAt < 100, qPrintable(QString("silent %1 ms after the hush").arg(cut.endMs - hushedAt)));
        QTRY_VERIFY(!m_daemon->history().isEmpty());
        QCOMPARE(m_daemon->history().first().end, FloorEnd::Hushed);

        // The console sees the hush; a new say waits for resume.
        QVERIFY(tellwick::parseStatus(runTool({ "status" }).out).hushed);
        RawClient waiter(m_socket);
        QVERIFY(waiter.send(sayLine("b", "Bob", "after the hush")));
        const QJsonObject queued = json(waiter.readLine(2000));
        QCOMPARE(queued.value("event").toString(), QString("queued"));
        QVERIFY(queued.value("hushed").toBool());
        QCOMPARE(m_daemon->snapshot().waiting, 1);
        QCOMPARE(m_voice->entries().size(), 1);

        QCOMPARE(runTool({ "resume" }).code, 0);
        QCOMPARE(json(waiter.readLine(2000)).value("event").toString(), QString("speaking"));
        QVERIFY(json(waiter.readLine(5000)).value("ok").toBool());
        QVERIFY(!tellwick::parseStatus(runTool({ "status" }).out).hushed);
    }

    void aClientThatLeavesGivesUpItsTurn_data()
    {
        QTest::addColumn<bool>("whileSpeaking");
        QTest::newRow("while speaking") << true;
        QTest::newRow("while waiting") << false;
    }

    void aClientThatLeavesGivesUpItsTurn()
    {
        QFETCH(bool, whileSpeaking);
        RawClient first(m_socket);
        QVERIFY(first.send(sayLine("a", "Ada", QString(40, 'a'))));
        QCOMPARE(json(first.readLine(2000)).value("event").toString(), QString("speaking"));
        RawClient second(m_socket);
        QVERIFY(second.send(sayLine("b", "Bob", QString(20, 'b'))));
        QCOMPARE(json(second.readLine(2000)).value("event").toString(), QString("queued"));

        if (whileSpeaking) {
            const qint64 left = testing::steadyMs();
            first.close();
            QCOMPARE(json(second.readLine(2000)).value("event").toString(), QString("speaking"));
            const RecordingVoice::Entry cut = m_voice->entries().first();
            QVERIFY(cut.cancelled);
            QVERIFY(cut.endMs - left < 100);
            QVERIFY(json(second.readLine(5000)).value("ok").toBool());
            QTRY_VERIFY(!m_daemon->history().isEmpty());
            QCOMPARE(m_daemon->history().first().end, FloorEnd::Withdrawn);
        } else {
            second.close();
            QVERIFY(json(first.readLine(5000)).value("ok").toBool());
            QCOMPARE(m_voice->entries().size(), 1); // Bob's sentence was never spoken
        }
        const FloorSnapshot after = m_daemon->snapshot();
        QCOMPARE(after.state, QString("free"));
        QCOMPARE(after.waiting, 0);
    }

    void waitingEndsAtTheAgentsLimit()
    {
        RawClient first(m_socket);
        QVERIFY(first.send(sayLine("a", "Ada", QString(80, 'a'))));
        QVERIFY(voiceBegan(1));
        const Finished late = runTool({ "say", "--timeout", "0.2", "too late" });
        QCOMPARE(late.code, 3);
        QVERIFY2(late.err.startsWith("tellwick: waited 0.2 s for the floor"), qPrintable(late.err));
        QCOMPARE(m_voice->entries().size(), 1);
    }

    void longTextsAreCutAndSaySo()
    {
        // From standard input, past the voice's limit of 100 characters.
        auto say = tool({ "say", "--label", "Ada", "-" });
        say->write(QByteArray("word ").repeated(60));
        say->closeWriteChannel();
        const Finished done = finish(*say);
        QCOMPARE(done.code, 0);
        QVERIFY2(done.out.contains("(the text was cut to its first 99 characters)"), qPrintable(done.out));
        QCOMPARE(m_voice->entries().first().text, QString("word ").repeated(20).trimmed());
    }

    void invalidUtf8BecomesReplacementCharacters()
    {
        auto say = tool({ "say", "--label", "Ada", "-" });
        say->write("caf\xe9 \xff\xfe ok");
        say->closeWriteChannel();
        QCOMPARE(finish(*say).code, 0);
        QCOMPARE(m_voice->entries().first().text, QString("caf\uFFFD \uFFFD\uFFFD ok"));
    }

    // The overlay's reader on the daemon's real answers, the console's on
    // the tool's real output, for a name with every awkward character.
    void theOverlayAndTheConsoleReadTheRealFloor_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("ended by listen_stop") << "listen_stop" << false;
        QTest::newRow("ended by listen_clear") << "listen_clear" << false;
        // Whatever is at the name counts, and is never waited on.
        QTest::newRow("ended by a FIFO named listen_stop") << "listen_stop" << true;
    }

    void theOverlayAndTheConsoleReadTheRealFloor()
    {
        QFETCH(QString, control);
        QFETCH(bool, fifo);
        const QString label = "Ada \"the\" builder/1\\ (x)";
        RawClient speaker(m_socket);
        QVERIFY(speaker.send(sayLine("a/b\"c\n", label, QString(300, 'a'))));
        QCOMPARE(json(speaker.readLine(2000)).value("event").toString(), QString("speaking"));

        const glow::FloorReading talking = glow::interpretStatusReply(statusReply());
        QCOMPARE(talking.state, glow::VState::talking);
        QCOMPARE(talking.label, std::optional<QString>(label));
        const tellwick::FloorStatus console = tellwick::parseStatus(runTool({ "status" }).out);
        QCOMPARE(console, (tellwick::FloorStatus { true, label + " is speaking now.", { label }, false }));

        // A control file left over from before must not end the next barge.
        QVERIFY(platform::makePrivateFolder(stackFolder()));
        QVERIFY(platform::writeFileAtomically(stackFolder() + "/" + control, "stop"));
        const auto barged = glow::floorRequest(m_socket, glow::FloorSocket::kBargeRequest, glow::FloorSocket::kBargeTimeoutMs);
        QVERIFY(barged && QJsonDocument::fromJson(barged->toUtf8()).object().value("ok").toBool());
        const QJsonObject interrupted = json(speaker.readLine(2000));
        QCOMPARE(interrupted.value("reason").toString(), QString("interrupted"));
        QVERIFY(m_voice->entries().first().cancelled);
        QCOMPARE(glow::interpretStatusReply(statusReply()).state, glow::VState::listening);
        QVERIFY(!QFile::exists(stackFolder() + "/" + control));

        // The overlay ends the barge the way it does: a control file.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(stackFolder() + "/" + control), 0600), 0);
        else
            QVERIFY(platform::writeFileAtomically(stackFolder() + "/" + control, control == "listen_stop" ? "stop" : "clear"));
        QTRY_COMPARE_WITH_TIMEOUT(m_daemon->snapshot().state, QString("free"), 2000);
        QVERIFY(!QFile::exists(stackFolder() + "/" + control));
        QCOMPARE(glow::interpretStatusReply(statusReply()).state, glow::VState::idle);
    }

    void checkAndFloorcheckSatisfyTheAudit()
    {
        const Finished check = runTool({ "check" });
        QCOMPARE(check.code, 0);
        for (const char* expected : { "[READY]", "floor: up", "voice: system", "mic: ready" })
            QVERIFY2(check.out.contains(expected), qPrintable(check.out));

        const Finished passed = runTool({ "floorcheck" });
        QCOMPARE(passed.code, 0);
        QVERIFY2(passed.out.startsWith("floorcheck: PASS"), qPrintable(passed.out));

        // Behind a speaker, the check waits its turn; hushed, it gives up.
        RawClient speaker(m_socket);
        QVERIFY(speaker.send(sayLine("a", "Ada", QString(20, 'a'))));
        QVERIFY(runTool({ "floorcheck" }).out.startsWith("floorcheck: PASS"));
        QCOMPARE(json(speaker.readLine(100)).value("event").toString(), QString("speaking"));
        QVERIFY(json(speaker.readLine(100)).value("ok").toBool()); // done before the check held the floor
        QCOMPARE(runTool({ "hush" }).code, 0);
        const Finished hushed = runTool({ "floorcheck" });
        QCOMPARE(hushed.code, 3);
        QVERIFY2(hushed.out.startsWith("floorcheck: FAIL ("), qPrintable(hushed.out));
        QVERIFY(!hushed.out.contains("PASS"));
    }

    // A daemon without a listener refuses a reply by voice in words the
    // user can act on, and the floor stays free.
    void listenIsRefusedByADaemonThatCannotListen()
    {
        const Finished listened = runTool({ "listen", "--agent", "agent-1", "--reply-to", "20260105-142233-123456-9f3a0c1d" });
        QCOMPARE(listened.code, 5);
        QVERIFY2(listened.err.startsWith("tellwick: the floor daemon cannot listen"), qPrintable(listened.err));
        QCOMPARE(listened.out, QString());
        QCOMPARE(glow::interpretStatusReply(statusReply()).state, glow::VState::idle);
    }
};

QTEST_GUILESS_MAIN(FloorDaemonTest)
#include "tst_floord.moc"
