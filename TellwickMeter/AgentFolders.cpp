#include "TellwickMeter/AgentFolders.h"

#include "platform/SmallFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace meter {

namespace {

QString expand(const QString& homeDir, QString path)
{
    path = path.trimmed();
    if (path == QLatin1String("~"))
        path = homeDir;
    else if (path.startsWith(QLatin1String("~/")))
        path = homeDir + path.mid(1);
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir(homeDir).absoluteFilePath(path));
}

} // namespace

std::vector<std::pair<QString, QString>> readAccountLabels(const QString& homeDir)
{
    const QString path = QDir(homeDir).filePath(QStringLiteral(".config/tellwick/accounts.json"));
    std::vector<std::pair<QString, QString>> labels;
    if (!platform::pathExists(path))
        return labels;
    const auto bytes = platform::readSmallFile(path, 256 * 1024);
    const QJsonDocument document = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
    if (!document.isObject()) {
        std::fprintf(stderr, "TellwickMeter: %s is not used: it must be a JSON object from folder to label\n",
                     qPrintable(path));
        return labels;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString folder = expand(homeDir, it.key());
        if (!folder.isEmpty() && it.value().isString())
            labels.emplace_back(folder, it.value().toString());
    }
    return labels;
}

std::vector<AgentFolder> agentFolders(const QString& homeDir, const QString& configDirs)
{
    QStringList paths;
    for (const QString& part : configDirs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString path = expand(homeDir, part);
        if (!path.isEmpty())
            paths.append(path);
    }
    if (paths.isEmpty()) {
        paths.append(QDir(homeDir).filePath(QStringLiteral(".claude")));
        paths.append(QDir(homeDir).filePath(QStringLiteral(".config/claude")));
    }
    const auto labels = readAccountLabels(homeDir);

    std::vector<AgentFolder> folders;
    QStringList seen;
    for (const QString& path : paths) {
        // A folder reached by two names (a link, "a/../a") is one account.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString identity = canonical.isEmpty() ? path : canonical;
        if (seen.contains(identity))
            continue;
        seen.append(identity);
        AgentFolder folder { path, QFileInfo(path).fileName() };
        for (const auto& [labelled, label] : labels) {
            if (labelled == path || (!canonical.isEmpty() && QFileInfo(labelled).canonicalFilePath() == canonical))
                folder.label = label;
        }
        folders.push_back(folder);
    }
    return folders;
}

} // namespace meter
