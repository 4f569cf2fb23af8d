#include "support/FixtureTool.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>

namespace testing {

FixtureTool::FixtureTool(QString folder)
    : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    QFile::remove(path());
    if (!QFile::copy(fixturePath(QStringLiteral("fixture-tool.sh")), path()))
        qFatal("cannot install the fixture tool in %s", qPrintable(m_folder));
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void FixtureTool::put(const QString& name, const QByteArray& content) const
{
    QFile out(m_folder + QLatin1Char('/') + name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(name));
    out.write(content);
}

void FixtureTool::answer(const QString& verb, const QByteArray& standardOutput) const
{
    put(verb + QStringLiteral(".out"), standardOutput);
}

void FixtureTool::answerOnStderr(const QString& verb, const QByteArray& standardError) const
{
    put(verb + QStringLiteral(".err"), standardError);
}

void FixtureTool::delay(const QString& verb, double seconds) const
{
    put(verb + QStringLiteral(".sleep"), QByteArray::number(seconds));
}

QStringList FixtureTool::calls() const
{
    QFile in(m_folder + QStringLiteral("/calls.log"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace testing
