#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testing {

TestHome::TestHome()
    : m_dir(QDir::tempPath() + QStringLiteral("/tellwick-test-XXXXXX"))
{
}

QString TestHome::resources() const
{
    const QString dir = file(QStringLiteral("resources"));
    QDir().mkpath(dir);
    return dir;
}

QString TestHome::write(const QString& relative, const QByteArray& content) const
{
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(target));
    out.write(content);
    return target;
}

QString TestHome::writeExecutable(const QString& relative, const QByteArray& content) const
{
    const QString target = write(relative, content);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    return target;
}

QString TestHome::installFixture(const QString& fixture, const QString& relative) const
{
    QFile source(fixturePath(fixture));
    if (!source.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(fixture));
    return writeExecutable(relative, source.readAll());
}

QByteArray TestHome::read(const QString& relative) const
{
    QFile in(file(relative));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(TELLWICK_FIXTURES) + QLatin1Char('/') + name;
}

QString screenshotsDir(const QString& name)
{
    const QString dir = QStringLiteral(TELLWICK_BUILD_ROOT "/screenshots/") + name;
    QDir().mkpath(dir);
    return dir;
}

} // namespace testing
