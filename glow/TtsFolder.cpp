#include "glow/TtsFolder.h"

#include "platform/SmallFile.h"
#include "platform/UserHome.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace glow::TtsFolder {

namespace {

// Like mkdir -p, but every folder it creates gets mode 0700.
void createPrivately(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path)
        createPrivately(parent);
    ::mkdir(QFile::encodeName(path).constData(), 0700);
}

} // namespace

QString resolve()
{
    const QString folder = QDir(platform::homeDir()).filePath(QStringLiteral(".quillet-tts"));
    createPrivately(folder);
    return folder;
}

void writeControlFile(const QString& name, const QByteArray& content)
{
    const QString folder = resolve();
    platform::writeFileAtomically(QDir(folder).filePath(name), content);
}

} // namespace glow::TtsFolder
