#include "FloorKit.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing {

QString toolProgram()
{
    return QStringLiteral(TELLWICK_BIN "/tellwick");
}

QString daemonProgram()
{
    return QStringLiteral(TELLWICK_BIN "/tellwickd");
}

std::unique_ptr<QProcess> startTool(const QStringList& arguments, const QString& socketPath, const QString& home)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELLWICK_FLOOR_SOCKET"), socketPath);
    environment.insert(QStringLiteral("TELLWICK_HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // A daemon the tool starts is about the floor here, not the sound.
    environment.insert(QStringLiteral("TELLWICK_VOICE"), QStringLiteral("silent"));
    process->setProcessEnvironment(environment);
    process->start(toolProgram(), arguments);
    return process;
}

Finished finish(QProcess& process, int timeoutMs)
{
    // A test that spun the event loop may have seen the program end already.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

RawClient::RawClient(const QString& socketPath)
{
    const QByteArray native = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), std::min<size_t>(size_t(native.size()), sizeof address.sun_path - 1));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        close();
}

RawClient::~RawClient()
{
    close();
}

void RawClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RawClient::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        const ssize_t put = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        sent += put;
    }
    return m_fd >= 0;
}

std::optional<QByteArray> RawClient::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0) {
        const qsizetype newline = m_buffer.indexOf('\n');
        if (newline >= 0) {
            QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            return line;
        }
        pollfd ready { m_fd, POLLIN, 0 };
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, got);
    }
    return std::nullopt;
}

bool RawClient::closedByPeer(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && !deadline.hasExpired()) {
        pollfd ready { m_fd, POLLIN, 0 };
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
        if (got < 0)
            return false;
    }
    return false;
}

} // namespace testing
