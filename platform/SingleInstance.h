#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace platform {

// One copy of a program per user (and per home, so that demos and tests in
// scratch homes stay apart). The first copy holds a lock and listens on a
// socket in the user's runtime folder; a later copy finds the lock taken,
// asks the first to show itself and is told to exit.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the program's; home: the home folder the copy works in.
    SingleInstance(const QString& name, const QString& home, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy, which goes on; false for a later one, which
    // has already asked the first to show itself (or found it unreachable)
    // and should exit.
    bool claim();

    // Where the lock and the socket live; for tests.
    const QString& socketPath() const { return m_socketPath; }

signals:
    // Another copy was started: the first should come to the front.
    void showRequested();

private:
    bool askFirstToShow() const;
    void listen();

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
