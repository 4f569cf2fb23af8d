#include "platform/PackageInstaller.h"

#include "platform/ChildProcess.h"
#include "platform/SmallFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace platform {

namespace {

const QString kPackageType = QStringLiteral("application/vnd.debian.binary-package");
constexpr qint64 kEntryLimit = 256 * 1024;
constexpr qsizetype kAnswerLimit = 64 * 1024;

// The freedesktop categories of archive tools: such an application lists the
// package's files, it does not install them.
const QStringList kArchiveCategories { QStringLiteral("Archiving"), QStringLiteral("Compression") };

// The value of a key in the [Desktop Entry] group, or nothing.
std::optional<QString> entryValue(const QString& entry, const QString& key)
{
    bool inGroup = false;
    for (QStringView line : QStringView(entry).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.first(equals).trimmed() == key)
            return line.sliced(equals + 1).trimmed().toString();
    }
    return std::nullopt;
}

} // namespace

PackageInstaller::PackageInstaller()
    : PackageInstaller(QStandardPaths::findExecutable(QStringLiteral("xdg-mime")),
                       QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
{
}

PackageInstaller::PackageInstaller(QString xdgMime, QStringList applicationFolders)
    : m_xdgMime(std::move(xdgMime))
    , m_applicationFolders(std::move(applicationFolders))
{
}

std::optional<QString> PackageInstaller::installer() const
{
    if (m_xdgMime.isEmpty())
        return std::nullopt;
    RunLimits limits;
    limits.timeout = std::chrono::seconds(5);
    limits.maxOutput = kAnswerLimit;
    const RunResult run = runToCompletion(m_xdgMime, { QStringLiteral("query"), QStringLiteral("default"), kPackageType }, limits);
    if (!run.started || run.timedOut || run.exitCode != 0)
        return std::nullopt;
    // The answer is one desktop entry id; complaints may come before it on
    // the same pipe.
    const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_.+-]+\\.desktop$"));
    for (const QString& line : decodeUtf8Lossy(run.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (id.match(line.trimmed()).hasMatch())
            return desktopEntry(line.trimmed());
    }
    return std::nullopt;
}

std::optional<QString> PackageInstaller::desktopEntry(const QString& id) const
{
    // An id stands for a file in an applications folder, or below it with
    // each '-' of a subfolder's name read as '/' (kde4-foo.desktop is
    // kde4/foo.desktop); the first folder that has it wins.
    QStringList names { id };
    QString nested = id;
    for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash > 0; dash = nested.indexOf(QLatin1Char('-'), dash + 1)) {
        nested[dash] = QLatin1Char('/');
        names.append(nested);
    }
    for (const QString& folder : m_applicationFolders) {
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name);
            const std::optional<QByteArray> bytes = readSmallFile(path, kEntryLimit);
            if (!bytes)
                continue;
            const QString entry = decodeUtf8Lossy(*bytes);
            if (entryValue(entry, QStringLiteral("Hidden")) == QStringLiteral("true"))
                return std::nullopt;
            const QStringList categories = entryValue(entry, QStringLiteral("Categories")).value_or(QString()).split(QLatin1Char(';'));
            for (const QString& archive : kArchiveCategories) {
                if (categories.contains(archive))
                    return std::nullopt;
            }
            return path;
        }
    }
    return std::nullopt;
}

bool PackageInstaller::isPackage(const QString& path)
{
    return path.endsWith(QStringLiteral(".deb"));
}

QString PackageInstaller::installCommand(const QString& path)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("sudo apt-get install '") + quoted + QLatin1Char('\'');
}

} // namespace platform
