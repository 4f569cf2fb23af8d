#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QTemporaryDir>

namespace testing {

// How long a test waits for a program it started to show it runs. Qt's
// default of 5 s is too short on a machine whose cores are all busy, where
// a shell script alone can take seconds to start.
constexpr int kProcessStartMs = 20000;

// A scratch home folder, removed when the test ends.
class TestHome {
public:
    TestHome();

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return path() + QLatin1Char('/') + relative; }

    // The resources folder the tests give the console; created on first use.
    QString resources() const;

    // Writes a file under the home, creating its folders; returns its path.
    QString write(const QString& relative, const QByteArray& content) const;
    QString writeExecutable(const QString& relative, const QByteArray& content) const;

    // Copies a script of tests/fixtures under the home, executable.
    QString installFixture(const QString& fixture, const QString& relative) const;

    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// The path of a script in tests/fixtures.
QString fixturePath(const QString& name);

// build/screenshots/<name>/, created on first use: where rendering tests
// leave their PNGs for a person to look at.
QString screenshotsDir(const QString& name);

} // namespace testing
