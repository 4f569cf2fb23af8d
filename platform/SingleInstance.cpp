#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace platform {

namespace {

const QByteArray kShow = "show\n";

// How long a later copy keeps trying to reach a first one that holds the lock
// but may still be starting up.
constexpr int kReachMs = 3000;

QString runtimeFolder()
{
    // XDG_RUNTIME_DIR, or a private folder Qt makes under /tmp when it is unset.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& home, QObject* parent)
    : QObject(parent)
{
    const QByteArray key = QByteArray::number(::getuid()) + '\0' + QDir::cleanPath(home).toUtf8();
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    m_socketPath = runtimeFolder() + QLatin1Char('/') + name.toLower() + QLatin1Char('-') + tag;
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    // The first copy runs for hours: its lock must never count as stale by
    // age, only when the process that holds it is gone (which QLockFile
    // checks, and then takes the lock over at once).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The runtime folder is unusable: better two windows than none.
        return true;
    }
    askFirstToShow();
    return false;
}

bool SingleInstance::askFirstToShow() const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kReachMs) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(500)) {
            socket.write(kShow);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left at the path is a dead copy's.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request is known; the talker of anything else
                // is hung up on.
                if (socket->bytesAvailable() > kShow.size()) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kShow)
                    emit showRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

} // namespace platform
