// The supervisor script with stand-in programs: each started once, a
// failing one started again after a pause and given up after five failures,
// one that quits on purpose left alone, a second supervisor gone at once,
// the overlay told the floor's socket, and the stack stopped with it.
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

const char kScript[] = TELLWICK_SOURCE "/voicestack/supervisor/launch-voice.sh";

// A stand-in program: notes each start (and its arguments) in NAME.log, then
// does what NAME.mode says: run until stopped, crash, or quit.
QByteArray standIn(const QByteArray& name)
{
    return "#!/bin/bash\n"
           "[ \"${1:-}\" = --print-socket ] && { echo \"$STAND_IN/floor.sock\"; exit 0; }\n"
           "echo \"start $*\" >> \"$STAND_IN/" + name + ".log\"\n"
           "case $(cat \"$STAND_IN/" + name + ".mode\" 2>/dev/null) in\n"
           "  crash) exit 3 ;;\n"
           "  quit) exit 0 ;;\n"
           "  *) echo $$ > \"$STAND_IN/" + name + ".pid\"; exec sleep 600 ;;\n"
           "esac\n";
}

struct Stack {
    Stack()
    {
        for (const QByteArray name : { "tellwickd", "TellwickMeter", "TellwickGlow" })
            home.writeExecutable("bin/" + QString::fromLatin1(name), standIn(name));
        QDir().mkpath(home.file("run"));
        QFile::setPermissions(home.file("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~Stack()
    {
        for (QProcess* process : supervisors) {
            process->terminate();
            process->waitForFinished(5000);
            delete process;
        }
    }
    QProcess* start()
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TELLWICK_BIN_DIR", home.file("bin"));
        env.insert("STAND_IN", home.path());
        env.insert("XDG_RUNTIME_DIR", home.file("run"));
        env.insert("TELLWICK_RESTART_PAUSE", "0.05");
        env.insert("DISPLAY", ":99");
        process->setProcessEnvironment(env);
        process->start("/bin/bash", { QString::fromLatin1(kScript) });
        process->waitForStarted();
        supervisors.append(process);
        return process;
    }
    int starts(const QString& name) const
    {
        return int(home.read(name + ".log").count("start"));
    }
    void setMode(const QString& name, const QByteArray& mode) { home.write(name + ".mode", mode); }

    testing::TestHome home;
    QList<QProcess*> supervisors;
};

bool alive(const QByteArray& pidText)
{
    const int pid = pidText.trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

class LaunchVoiceTest : public QObject {
    Q_OBJECT

private slots:
    void startsEachOnceAndTellsTheOverlayTheSocket()
    {
        Stack stack;
        stack.start();
        QTRY_COMPARE(stack.starts("tellwickd"), 1);
        QTRY_COMPARE(stack.starts("TellwickMeter"), 1);
        QTRY_COMPARE(stack.starts("TellwickGlow"), 1);
        QCOMPARE(stack.home.read("TellwickGlow.log").trimmed(), "start " + stack.home.file("floor.sock").toUtf8());

        // The console opened again: the second supervisor leaves at once.
        QProcess* second = stack.start();
        QVERIFY(second->waitForFinished(5000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(stack.starts("tellwickd"), 1);
    }

    void restartsAFailingProgramThenGivesUp()
    {
        Stack stack;
        stack.setMode("tellwickd", "crash");
        QProcess* supervisor = stack.start();
        QByteArray said;
        // Once it has said so, the daemon's loop is over: no sixth start can come.
        QTRY_VERIFY((said += supervisor->readAllStandardError()).contains("tellwickd failed 5 times in a row"));
        QCOMPARE(stack.starts("tellwickd"), 5);
        QVERIFY(said.contains("starting it again in 0.05s"));
        QTRY_VERIFY(QFile::exists(stack.home.file("TellwickMeter.pid")));
        QVERIFY(alive(stack.home.read("TellwickMeter.pid"))); // the rest stays up
    }

    void leavesAProgramThatQuitOnPurpose()
    {
        Stack stack;
        stack.setMode("TellwickGlow", "quit");
        QProcess* supervisor = stack.start();
        QTRY_COMPARE(stack.starts("TellwickGlow"), 1);
        QTRY_VERIFY(QFile::exists(stack.home.file("tellwickd.pid")));
        QByteArray said;
        QTRY_VERIFY((said += supervisor->readAllStandardError()).contains("TellwickGlow ended"));
        QCOMPARE(stack.starts("TellwickGlow"), 1);
    }

    // An agent's say started a daemon first: the supervisor's own leaves at
    // once, and the supervisor starts it again once that daemon is gone.
    void takesOverTheFloorWhenADaemonStartedElsewhereEnds()
    {
        Stack stack;
        QProcess other; // the other daemon, holding the floor's lock
        other.start("/bin/bash", { "-c", "exec 8>\"$0\" && flock 8 && exec sleep 600", stack.home.file("floor.sock.lock") });
        QVERIFY(other.waitForStarted());
        const auto held = [&] { return QProcess::execute("flock", { "-n", stack.home.file("floor.sock.lock"), "true" }) != 0; };
        QTRY_VERIFY(held());
        stack.setMode("tellwickd", "quit");
        stack.start();
        QTRY_COMPARE(stack.starts("tellwickd"), 1);
        QTRY_VERIFY(QFile::exists(stack.home.file("TellwickMeter.pid")));
        QCOMPARE(stack.starts("tellwickd"), 1); // not while the other one serves

        stack.setMode("tellwickd", "run");
        other.kill();
        other.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(stack.starts("tellwickd"), 2, testing::kProcessStartMs);
        QTRY_VERIFY(QFile::exists(stack.home.file("tellwickd.pid")));
    }

    void stoppingTheSupervisorStopsTheStack()
    {
        Stack stack;
        QProcess* supervisor = stack.start();
        QTRY_VERIFY(QFile::exists(stack.home.file("tellwickd.pid")) && QFile::exists(stack.home.file("TellwickMeter.pid")));
        const QByteArray daemon = stack.home.read("tellwickd.pid");
        const QByteArray meter = stack.home.read("TellwickMeter.pid");
        supervisor->terminate();
        QVERIFY(supervisor->waitForFinished(5000));
        QTRY_VERIFY(!alive(daemon) && !alive(meter));
    }
};

QTEST_GUILESS_MAIN(LaunchVoiceTest)
#include "tst_launchvoice.moc"
