#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tellwick {

// The voice stack's place in the desktop's autostart (the freedesktop
// Desktop Application Autostart convention). The package installs the entry
// for everybody as $XDG_CONFIG_DIRS/autostart/tellwick-voice.desktop
// (/etc/xdg/autostart); a file of the same name in the user's
// $XDG_CONFIG_HOME/autostart takes its place for that user, and one that
// says Hidden=true (or GNOME's X-GNOME-Autostart-enabled=false) switches it
// off. The desktop's own autostart settings write that same file, so the
// console and the desktop always agree on what happens at the next login.
class AutostartEntry {
public:
    static inline const QString kFileName = QStringLiteral("tellwick-voice.desktop");
    // Entries are a few hundred bytes; anything larger is not one.
    static constexpr qint64 kReadLimit = 64 * 1024;

    // Without folders: nothing is installed and nothing is written.
    AutostartEntry() = default;
    AutostartEntry(QString configHome, QStringList configDirs);

    // The folders of the running session: $XDG_CONFIG_HOME when it is an
    // absolute path (else ~/.config) and the absolute entries of
    // $XDG_CONFIG_DIRS (else /etc/xdg). A scratch home (TELLWICK_HOME) keeps
    // its own ~/.config, so demos and tests never touch the real one.
    static AutostartEntry fromEnvironment(const QString& home, const QProcessEnvironment& environment);

    const QString& configHome() const { return m_configHome; }
    const QStringList& configDirs() const { return m_configDirs; }

    // ~/.config/autostart/tellwick-voice.desktop, whether or not it exists.
    QString userPath() const;
    // The installed entry, the first found along the configuration folders;
    // empty when none is installed (a build run from its tree).
    QString installedPath() const;
    bool installed() const { return !installedPath().isEmpty(); }

    // Whether the desktop starts the voice stack at the next login: an entry
    // is installed and the user's file, if any, does not switch it off. A
    // user's file that cannot be read as an entry (a folder, a FIFO, over
    // the limit) switches nothing off.
    bool enabled() const;

    // Switches the start at login on (the user's file is removed, so the
    // installed entry applies again) or off (the user's file becomes a copy
    // of the installed entry that says Hidden=true, written whole and
    // atomically; a link in its place is replaced). True when the desktop
    // now does as asked; a failure is said once on standard error. Without
    // an installed entry there is nothing to switch: false, nothing written.
    bool setEnabled(bool enabled) const;

    // Whether the main group of an entry's text switches it off. Keys are
    // read as the desktop's key-file parser reads them: lines of key=value
    // with spaces round the '=', '#' comments, the last of repeated keys
    // winning, booleans "true"/"1" and "false"/"0", other groups ignored.
    static bool switchesOff(const QByteArray& entry);

    // The installed entry's text as a user's file that switches it off: the
    // main group's own Hidden and X-GNOME-Autostart-enabled give way to
    // ours. Without an installed text, a minimal entry of its own.
    static QByteArray switchedOff(const QByteArray& installed);

private:
    QString m_configHome;
    QStringList m_configDirs;
};

} // namespace tellwick
