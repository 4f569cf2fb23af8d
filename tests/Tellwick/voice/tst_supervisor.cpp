#include "Tellwick/common/UserFiles.h"
#include "Tellwick/voice/SupervisorLauncher.h"
#include "support/TestHome.h"

#include <QTest>

using tellwick::SupervisorLauncher::launch;

class SupervisorTest : public QObject {
    Q_OBJECT

private:
    // The launched entry point writes what it got into <home>/launched.txt.
    static QByteArray recorder(const QString& home)
    {
        return "#!/bin/bash\n{ printf 'arg:%s\\n' \"$0\" \"$@\"; echo \"engine:${TELLWICK_ENGINE-<unset>}\"; "
               "echo \"skill:${TELLWICK_SKILL-<unset>}\"; } > \""
            + home.toUtf8() + "/launched.tmp\" && mv \"" + home.toUtf8() + "/launched.tmp\" \"" + home.toUtf8()
            + "/launched.txt\"\n";
    }

private slots:
    void prefersTheExecutableShellScript()
    {
        testing::TestHome home;
        const QString shell = home.writeExecutable("resources/launch-voice.sh", recorder(home.path()));
        home.write("resources/tellwick_supervisor.py", "raise SystemExit(1)\n");
        const auto launched = launch(tellwick::UserFiles(home.path(), home.resources()));
        QVERIFY(launched && launched->pid);
        QCOMPARE(launched->program, QStringLiteral("/bin/bash"));
        QCOMPARE(launched->arguments, QStringList { shell });
        QTRY_VERIFY(!home.read("launched.txt").isEmpty());
        QCOMPARE(home.read("launched.txt"), "arg:" + shell.toUtf8() + "\nengine:<unset>\nskill:<unset>\n");
    }

    // The python entry point gets the two folders, replacing inherited values.
    void fallsBackToPythonWithTheTwoFolders()
    {
        testing::TestHome home;
        home.write("resources/launch-voice.sh", "not executable");
        const QString script = home.write("resources/tellwick_supervisor.py",
                                          "import os, sys\n"
                                          "open(os.path.join(os.path.dirname(sys.argv[0]), '..', 'launched.txt'), 'w').write(\n"
                                          "  'arg:%s\\nengine:%s\\nskill:%s\\n' % (sys.argv[0], os.environ.get('TELLWICK_ENGINE'),"
                                          " os.environ.get('TELLWICK_SKILL')))\n");
        qputenv("TELLWICK_SKILL", "/somewhere/else");
        const auto launched = launch(tellwick::UserFiles(home.path(), home.resources()));
        qunsetenv("TELLWICK_SKILL");
        QVERIFY(launched && launched->pid);
        QCOMPARE(launched->program, QStringLiteral("/usr/bin/python3"));
        QTRY_VERIFY(!home.read("launched.txt").isEmpty());
        QCOMPARE(QString::fromUtf8(home.read("launched.txt")),
                 "arg:" + script + "\nengine:" + home.resources() + "/engine\nskill:" + home.resources() + "/skill\n");
    }

    void launchesNothingWithoutEntryPoints()
    {
        testing::TestHome home;
        QVERIFY(!launch(tellwick::UserFiles(home.path(), QString())));
        QVERIFY(!launch(tellwick::UserFiles(home.path(), home.resources())));
    }
};

QTEST_GUILESS_MAIN(SupervisorTest)
#include "tst_supervisor.moc"
