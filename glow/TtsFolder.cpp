#include "glow/TtsFolder.h"

#include "platform/SmallFile.h"
#include "platform/UserHome.h"

#include <QDir>

namespace glow::TtsFolder {

QString resolve()
{
    const QString folder = QDir(platform::homeDir()).filePath(QStringLiteral(".quillet-tts"));
    platform::makePrivateFolder(folder);
    return folder;
}

void writeControlFile(const QString& name, const QByteArray& content)
{
    const QString folder = resolve();
    platform::writeFileAtomically(QDir(folder).filePath(name), content, platform::FailureReport::Once);
}

} // namespace glow::TtsFolder
