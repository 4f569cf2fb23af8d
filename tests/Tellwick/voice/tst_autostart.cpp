/*
 * Checks AutostartEntry, which reads the installed and user autostart files to tell whether the
 * desktop will start the voice at login, and switches that by writing or removing the user's file.
 * Desktop builds a scratch home with an installed entry under xdg/ and the user's place under
 * .config/autostart, and most tests act on its entry and then inspect the disk. The data-driven
 * tests call the static switchesOff on raw bytes and fromEnvironment on a made-up environment,
 * with no files involved. The other tests cover setEnabled against links, FIFOs, folders, failures
 * and desktop-file-validate.
 */
#include "Tellwick/voice/AutostartEntry.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using tellwick::AutostartEntry;

namespace {

// The entry the package installs, as the desktop reads it.
const QByteArray kInstalled = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Tellwick Voice\n"
                              "Comment=Brings your coding agents' voice up at login\n"
                              "Exec=/usr/share/tellwick/launch-voice.sh\n"
                              "TryExec=/usr/share/tellwick/launch-voice.sh\n"
                              "Icon=dev.tellwick.Tellwick\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n";

// A scratch home with the desktop's two places: its ~/.config and xdg/ for
// /etc/xdg.
struct Desktop {
    testing::TestHome home;
    // home is declared before entry, so it is constructed first and this initializer can take
    // paths from it; entry sees only the scratch .config and xdg as its config folders.
    AutostartEntry entry { home.file(".config"), { home.file("xdg") } };

    // The installed text goes under xdg/autostart, one of entry's config dirs, which is where
    // installed() looks for it.
    void install(const QByteArray& text = kInstalled) const { home.write("xdg/autostart/tellwick-voice.desktop", text); }
    QString userFile() const { return home.file(".config/autostart/tellwick-voice.desktop"); }
    // QFileInfo::exists follows links and is false for a dangling one, so isSymLink is also
    // checked to count a broken link as still there.
    bool userFileThere() const { return QFileInfo::exists(userFile()) || QFileInfo(userFile()).isSymLink(); }
};

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows that QFETCH
// reads in the slot of the same name.
class AutostartTest : public QObject {
    Q_OBJECT

private slots:
    // The user's file switches the start off as the desktop reads it.
    void switchesOff_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("off");
        QTest::newRow("Hidden=true") << QByteArray("[Desktop Entry]\nHidden=true\n") << true;
        QTest::newRow("Hidden=1") << QByteArray("[Desktop Entry]\nHidden=1\n") << true;
        QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nHidden=false\n") << false;
        QTest::newRow("GNOME's switch off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << true;
        QTest::newRow("GNOME's switch on") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n") << false;
        // Spaces around the key, the sign and the value are trimmed, so this line still reads as
        // Hidden=true.
        QTest::newRow("spaces round the sign") << QByteArray("[Desktop Entry]\n  Hidden = true  \n") << true;
        QTest::newRow("CRLF lines") << QByteArray("[Desktop Entry]\r\nHidden=true\r\n") << true;
        QTest::newRow("last of repeated keys wins") << QByteArray("[Desktop Entry]\nHidden=true\nHidden=false\n") << false;
        // Values are matched case-sensitively, so True is not a boolean true and the entry stays
        // on.
        QTest::newRow("booleans are lower case") << QByteArray("[Desktop Entry]\nHidden=True\n") << false;
        // Only keys inside the [Desktop Entry] group count; the same key in an action group or
        // above every group is ignored.
        QTest::newRow("in another group") << QByteArray("[Desktop Entry]\nName=x\n[Desktop Action off]\nHidden=true\n") << false;
        QTest::newRow("before any group") << QByteArray("Hidden=true\n[Desktop Entry]\nName=x\n") << false;
        QTest::newRow("commented out") << QByteArray("[Desktop Entry]\n# Hidden=true\n") << false;
        // A key with a locale suffix such as [de] is a different key and does not switch anything
        // off.
        QTest::newRow("a translation of the key") << QByteArray("[Desktop Entry]\nHidden[de]=true\n") << false;
        QTest::newRow("a longer key") << QByteArray("[Desktop Entry]\nHiddenness=true\n") << false;
        QTest::newRow("no line end") << QByteArray("[Desktop Entry]\nHidden=true") << true;
        QTest::newRow("empty") << QByteArray() << false;
        // The stray bytes spoil the group line, so Hidden=true sits outside any recognised group
        // and the entry stays on.
        QTest::newRow("a garbled group line") << QByteArray("\xff[Desktop Entry]\x01\nHidden=true") << false;
        QTest::newRow("no sign") << QByteArray("[Desktop Entry]\nHidden\n") << false;
    }

    void switchesOff()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, off);
        // switchesOff is static and works on bytes alone, so these rows need no files.
        QCOMPARE(AutostartEntry::switchesOff(text), off);
    }

    // The session's folders, and a scratch home's own.
    void fromEnvironment_data()
    {
        QTest::addColumn<QString>("scratchHome");
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("configDirs");
        QTest::addColumn<QString>("expectedHome");
        QTest::addColumn<QStringList>("expectedDirs");
        const QStringList etc { "/etc/xdg" };
        // Empty values count as unset, so the home argument plus /.config and the single folder
        // /etc/xdg are used.
        QTest::newRow("unset") << "" << "" << "" << "/home/u/.config" << etc;
        QTest::newRow("set") << "" << "/cfg" << "/a:/b" << "/cfg" << QStringList { "/a", "/b" };
        // The relative "cfg" is dropped in favour of the default home, and in "rel:/b:" both "rel"
        // and the empty trailing entry are dropped, leaving only /b.
        QTest::newRow("relative ones are ignored") << "" << "cfg" << "rel:/b:" << "/home/u/.config" << QStringList { "/b" };
        // When no entry in XDG_CONFIG_DIRS is absolute, the default /etc/xdg is used instead of an
        // empty list.
        QTest::newRow("nothing absolute") << "" << "" << "x:y" << "/home/u/.config" << etc;
        // With TELLWICK_HOME set, XDG_CONFIG_HOME=/cfg is ignored and the result is
        // /home/u/.config with /etc/xdg.
        QTest::newRow("a scratch home keeps its own") << "/home/u" << "/cfg" << "" << "/home/u/.config" << etc;
    }

    void fromEnvironment()
    {
        QFETCH(QString, scratchHome);
        QFETCH(QString, configHome);
        QFETCH(QString, configDirs);
        QFETCH(QString, expectedHome);
        QFETCH(QStringList, expectedDirs);
        // A default-constructed QProcessEnvironment is empty, so only the three variables inserted
        // below are seen, never the test process's own.
        QProcessEnvironment environment;
        environment.insert("TELLWICK_HOME", scratchHome);
        environment.insert("XDG_CONFIG_HOME", configHome);
        environment.insert("XDG_CONFIG_DIRS", configDirs);
        const AutostartEntry entry = AutostartEntry::fromEnvironment("/home/u", environment);
        QCOMPARE(entry.configHome(), expectedHome);
        QCOMPARE(entry.configDirs(), expectedDirs);
        QCOMPARE(entry.userPath(), expectedHome + "/autostart/tellwick-voice.desktop");
    }

    // What the desktop will do at the next login, from what is on disk.
    void enabled_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("enabled");
        // A user file that is a link to a hiding file reads as off. A dangling link, a folder, a
        // FIFO or a file over kReadLimit cannot be read as an entry, so the installed entry stays
        // enabled.
        QTest::newRow("nothing installed") << "none" << false << false;
        QTest::newRow("installed, nothing of the user's") << "installed" << true << true;
        QTest::newRow("installed in a later folder") << "second folder" << true << true;
        QTest::newRow("the user's file hides it") << "hidden" << true << false;
        QTest::newRow("the user's own copy") << "copy" << true << true;
        QTest::newRow("a link to a file that hides it") << "link" << true << false;
        QTest::newRow("a dangling link") << "dangling" << true << true;
        QTest::newRow("a folder in the user's place") << "folder" << true << true;
        QTest::newRow("a FIFO in the user's place") << "fifo" << true << true;
        QTest::newRow("a user's file over the limit") << "huge" << true << true;
        QTest::newRow("only the user's file") << "only user" << false << false;
    }

    void enabled()
    {
        QFETCH(QString, setup);
        QFETCH(bool, installed);
        QFETCH(bool, enabled);
        Desktop desktop;
        // This entry has two config dirs, so the "second folder" row checks that the installed
        // file is also found in a later folder.
        AutostartEntry entry(desktop.home.file(".config"), { desktop.home.file("xdg"), desktop.home.file("xdg2") });
        if (setup == "second folder")
            desktop.home.write("xdg2/autostart/tellwick-voice.desktop", kInstalled);
        else if (setup != "none" && setup != "only user")
            desktop.install();
        const QString user = desktop.userFile();
        // The autostart folder is created first so that the link, FIFO and folder setups below
        // have a parent to create in.
        QDir().mkpath(QFileInfo(user).path());
        // The huge setup starts with Hidden=true and then adds kReadLimit bytes of '#', so it
        // passes the limit while its first lines would hide the entry.
        if (setup == "hidden" || setup == "only user")
            desktop.home.write(".config/autostart/tellwick-voice.desktop", "[Desktop Entry]\nHidden=true\n");
        else if (setup == "copy")
            desktop.home.write(".config/autostart/tellwick-voice.desktop", kInstalled);
        else if (setup == "link")
            QVERIFY(QFile::link(desktop.home.write("elsewhere.desktop", "[Desktop Entry]\nHidden=true\n"), user));
        else if (setup == "dangling")
            QVERIFY(QFile::link(desktop.home.file("missing.desktop"), user));
        else if (setup == "folder")
            QVERIFY(QDir().mkpath(user));
        else if (setup == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(user).constData(), 0600), 0);
        else if (setup == "huge")
            desktop.home.write(".config/autostart/tellwick-voice.desktop",
                               "[Desktop Entry]\nHidden=true\n" + QByteArray(AutostartEntry::kReadLimit, '#'));

        // Opening a FIFO for reading blocks until a writer appears, so the fifo row would hang
        // there; the one-second bound also limits the time spent on the huge file.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(entry.installed(), installed);
        QCOMPARE(entry.enabled(), enabled);
        QVERIFY2(clock.elapsed() < 1000, "reading the user's file never waits");
    }

    // Off writes the user's file, on takes it away again; the desktop reads
    // each state back the same way.
    void switchesOffAndOnAgain()
    {
        Desktop desktop;
        desktop.install();
        QVERIFY(desktop.entry.enabled());

        // Switching off returns true and writes the user's file.
        QVERIFY(desktop.entry.setEnabled(false));
        QVERIFY(!desktop.entry.enabled());
        const QByteArray written = desktop.home.read(".config/autostart/tellwick-voice.desktop");
        QVERIFY(AutostartEntry::switchesOff(written));
        // A copy of the installed entry: the desktop's settings still show
        // its name, and GNOME's own switch agrees.
        QVERIFY(written.contains("Name=Tellwick Voice\n"));
        QVERIFY(written.contains("Exec=/usr/share/tellwick/launch-voice.sh\n"));
        QVERIFY(written.contains("X-GNOME-Autostart-enabled=false\n"));
        QVERIFY(!written.contains("X-GNOME-Autostart-enabled=true"));
        // The written text has exactly one Hidden= line, with GNOME's switch set to false.
        QCOMPARE(written.count("Hidden="), 1);

        // Off again changes nothing.
        QVERIFY(desktop.entry.setEnabled(false));
        // A second off leaves the file byte for byte as it was.
        QCOMPARE(desktop.home.read(".config/autostart/tellwick-voice.desktop"), written);

        QVERIFY(desktop.entry.setEnabled(true));
        QVERIFY(desktop.entry.enabled());
        // On removes the user's file, so the installed entry applies again.
        QVERIFY(!desktop.userFileThere());
        // On again with nothing in the way: nothing to remove.
        QVERIFY(desktop.entry.setEnabled(true));
    }

    // Switching on takes away only a file that switches the entry off: the
    // user's own copy that starts it (another Exec, say) stays.
    void onKeepsTheUsersOwnCopy()
    {
        Desktop desktop;
        desktop.install();
        const QByteArray own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/share/tellwick/launch-voice.sh --mine\n";
        desktop.home.write(".config/autostart/tellwick-voice.desktop", own);
        // This copy has neither Hidden nor GNOME's switch set to false, so it does not switch the
        // entry off; setEnabled(true) reports success and leaves its bytes alone.
        QVERIFY(desktop.entry.setEnabled(true));
        QCOMPARE(desktop.home.read(".config/autostart/tellwick-voice.desktop"), own);
    }

    // A link in the user's place is replaced when switching off and removed
    // when switching on; what it points to is never touched.
    void linksAreNeverFollowedForWriting()
    {
        Desktop desktop;
        desktop.install();
        const QString target = desktop.home.write("target.desktop", "[Desktop Entry]\nName=target\n");
        QDir().mkpath(QFileInfo(desktop.userFile()).path());
        QVERIFY(QFile::link(target, desktop.userFile()));
        // Off replaces the link itself with a regular file rather than writing through it into
        // target.
        QVERIFY(desktop.entry.setEnabled(false));
        QVERIFY(!QFileInfo(desktop.userFile()).isSymLink());
        QCOMPARE(desktop.home.read("target.desktop"), QByteArray("[Desktop Entry]\nName=target\n"));

        // QFile::remove deletes the link, not the file it points to.
        QFile::remove(desktop.userFile());
        const QString hiding = desktop.home.write("hiding.desktop", "[Desktop Entry]\nHidden=true\n");
        QVERIFY(QFile::link(hiding, desktop.userFile()));
        // The link reads as off because its target hides the entry, so on removes the link while
        // the target stays in place.
        QVERIFY(desktop.entry.setEnabled(true));
        QVERIFY(!desktop.userFileThere());
        QVERIFY(QFileInfo::exists(hiding));
    }

    // Without an installed entry there is nothing to switch, and nothing is
    // written into the user's autostart.
    void nothingInstalledNothingWritten()
    {
        Desktop desktop;
        // With nothing installed, both directions return false.
        QVERIFY(!desktop.entry.setEnabled(false));
        QVERIFY(!desktop.entry.setEnabled(true));
        // Not even the autostart folder is created.
        QVERIFY(!QFileInfo::exists(desktop.home.file(".config/autostart")));
    }

    // When the file cannot be written or removed, false says so and the
    // state on disk is what it was.
    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("turnOn");
        // The first two rows cannot create the user's file: a plain file sits where the folder
        // goes, or a non-empty folder sits where the file goes.
        QTest::newRow("a file where the autostart folder goes") << "file for folder" << false;
        QTest::newRow("a folder with files in the user's place") << "full folder" << false;
        // The read-only row already has a hiding file, and removing it would need write permission
        // on the folder.
        QTest::newRow("the autostart folder is read-only") << "read-only" << true;
    }

    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(bool, turnOn);
        Desktop desktop;
        desktop.install();
        if (setup == "file for folder") {
            desktop.home.write(".config/autostart", "not a folder");
        } else if (setup == "full folder") {
            desktop.home.write(".config/autostart/tellwick-voice.desktop/inside", "x");
        } else if (setup == "read-only") {
            // Root is not bound by permission bits, so the removal could succeed and the row would
            // not test anything.
            if (::geteuid() == 0)
                QSKIP("root may change a read-only folder; tst_autostart_unprivileged runs this as a user");
            desktop.home.write(".config/autostart/tellwick-voice.desktop", "[Desktop Entry]\nHidden=true\n");
            // With only read and execute for the owner, the folder can be listed and read but
            // nothing in it can be added or removed.
            QVERIFY(QFile::setPermissions(desktop.home.file(".config/autostart"), QFile::ReadOwner | QFile::ExeOwner));
        }
        // enabled() is read before and after the failed call to show that the state on disk did
        // not change.
        const bool before = desktop.entry.enabled();
        QVERIFY(!desktop.entry.setEnabled(turnOn));
        QCOMPARE(desktop.entry.enabled(), before);
        // Owner write is given back so the folder can be changed again after the test.
        QFile::setPermissions(desktop.home.file(".config/autostart"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The file written to switch off is a valid desktop entry, as
    // desktop-file-validate reads it.
    void writtenEntryIsValid()
    {
        // The validator is looked up on PATH, and the test is skipped when it is absent.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is missing (desktop-file-utils; scripts/deps.sh test installs it)");
        Desktop desktop;
        desktop.install();
        QVERIFY(desktop.entry.setEnabled(false));
        QProcess validate;
        validate.start(validator, { desktop.userFile() });
        // The validator gets up to ten seconds to finish.
        QVERIFY(validate.waitForFinished(10000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        // It must exit with 0 and print no "error" on either stream; warnings are allowed.
        QVERIFY2(validate.exitCode() == 0 && !said.contains("error"), said.constData());
    }

    // Without an installed text to copy, the file is still one the desktop
    // reads as switching the entry off.
    void switchedOffWithoutAnInstalledText()
    {
        // switchedOff is static and builds the off text from the installed text it is given; here
        // that text has no group to copy.
        const QByteArray minimal = AutostartEntry::switchedOff(QByteArray("garbage without a group"));
        QVERIFY(minimal.startsWith("[Desktop Entry]\n"));
        QVERIFY(AutostartEntry::switchesOff(minimal));
        QVERIFY(minimal.contains("\nName="));
    }
};

// QTEST_GUILESS_MAIN provides main with a QCoreApplication, and the .moc include is needed because
// a Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
