#include "Tellwick/voice/AutostartEntry.h"

#include "platform/SmallFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace tellwick {

namespace {

const QByteArray kMainGroup = QByteArrayLiteral("[Desktop Entry]");
const QByteArray kHidden = QByteArrayLiteral("Hidden");
const QByteArray kGnomeEnabled = QByteArrayLiteral("X-GNOME-Autostart-enabled");

// Written when no installed entry can be read to copy from: enough for the
// desktop to know which entry the user switched off.
const QByteArray kMinimalEntry = QByteArrayLiteral("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=Tellwick Voice\n"
                                                   "Exec=/usr/share/tellwick/launch-voice.sh\n");

const QByteArray kOffKeys = QByteArrayLiteral("Hidden=true\nX-GNOME-Autostart-enabled=false\n");

bool isAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

// One line of a key file: a group header, a key with its value, or neither.
struct KeyLine {
    enum class Kind { Other, Group, Key } kind = Kind::Other;
    QByteArray name;
    QByteArray value;
};

KeyLine readLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const QByteArray trimmed = line.trimmed();
    KeyLine read;
    if (trimmed.isEmpty() || trimmed.startsWith('#'))
        return read;
    if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
        read.kind = KeyLine::Kind::Group;
        read.name = trimmed;
        return read;
    }
    const qsizetype equals = trimmed.indexOf('=');
    if (equals <= 0)
        return read;
    read.kind = KeyLine::Kind::Key;
    read.name = trimmed.left(equals).trimmed();
    read.value = trimmed.mid(equals + 1).trimmed();
    return read;
}

bool isTrue(const QByteArray& value)
{
    return value == "true" || value == "1";
}

bool isFalse(const QByteArray& value)
{
    return value == "false" || value == "0";
}

void reportOnce(const QString& what)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    qWarning().noquote() << what;
}

} // namespace

AutostartEntry::AutostartEntry(QString configHome, QStringList configDirs)
    : m_configHome(std::move(configHome))
    , m_configDirs(std::move(configDirs))
{
}

AutostartEntry AutostartEntry::fromEnvironment(const QString& home, const QProcessEnvironment& environment)
{
    AutostartEntry entry;
    const QString scratchHome = environment.value(QStringLiteral("TELLWICK_HOME"));
    const QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    entry.m_configHome = scratchHome.isEmpty() && isAbsolute(configHome) ? configHome : home + QStringLiteral("/.config");
    const QStringList dirs = environment.value(QStringLiteral("XDG_CONFIG_DIRS")).split(QLatin1Char(':'));
    for (const QString& dir : dirs) {
        if (isAbsolute(dir))
            entry.m_configDirs.append(dir);
    }
    if (entry.m_configDirs.isEmpty())
        entry.m_configDirs.append(QStringLiteral("/etc/xdg"));
    return entry;
}

QString AutostartEntry::userPath() const
{
    return m_configHome + QStringLiteral("/autostart/") + kFileName;
}

QString AutostartEntry::installedPath() const
{
    for (const QString& dir : m_configDirs) {
        const QString path = dir + QStringLiteral("/autostart/") + kFileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool AutostartEntry::enabled() const
{
    if (!installed())
        return false;
    const auto own = platform::readSmallFile(userPath(), kReadLimit);
    return !own || !switchesOff(*own);
}

bool AutostartEntry::setEnabled(bool enabled) const
{
    if (!installed())
        return false;
    const QString path = userPath();
    if (enabled) {
        // Only a file that reads as switching the entry off is in the way; a
        // link is removed itself, never what it points to.
        QFile own(path);
        if (!this->enabled() && !own.remove())
            reportOnce(QStringLiteral("Could not remove %1: %2").arg(path, own.errorString()));
        return this->enabled();
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!platform::makeFolder(folder)) {
        reportOnce(QStringLiteral("Could not create %1.").arg(folder));
        return false;
    }
    const auto installedText = platform::readSmallFile(installedPath(), kReadLimit);
    if (!platform::writeFileAtomically(path, switchedOff(installedText.value_or(QByteArray())), platform::FailureReport::Once))
        return false;
    return !this->enabled();
}

bool AutostartEntry::switchesOff(const QByteArray& entry)
{
    bool inMain = false;
    bool hidden = false;
    bool gnomeOff = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const KeyLine line = readLine(raw);
        if (line.kind == KeyLine::Kind::Group) {
            inMain = line.name == kMainGroup;
        } else if (line.kind == KeyLine::Kind::Key && inMain) {
            if (line.name == kHidden)
                hidden = isTrue(line.value);
            else if (line.name == kGnomeEnabled)
                gnomeOff = isFalse(line.value);
        }
    }
    return hidden || gnomeOff;
}

QByteArray AutostartEntry::switchedOff(const QByteArray& installed)
{
    const QByteArray source = installed.contains(kMainGroup) ? installed : kMinimalEntry;
    QByteArray out;
    bool inMain = false;
    for (const QByteArray& raw : source.split('\n')) {
        const KeyLine line = readLine(raw);
        if (line.kind == KeyLine::Kind::Group) {
            inMain = line.name == kMainGroup;
            out += raw + '\n';
            if (inMain)
                out += kOffKeys;
            continue;
        }
        if (inMain && line.kind == KeyLine::Kind::Key && (line.name == kHidden || line.name == kGnomeEnabled))
            continue;
        out += raw + '\n';
    }
    while (out.endsWith("\n\n"))
        out.chop(1);
    return out;
}

} // namespace tellwick
