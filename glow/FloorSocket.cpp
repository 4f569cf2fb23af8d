#include "glow/FloorSocket.h"

#include "platform/SmallFile.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace glow {

namespace {

class SocketHandle {
public:
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

void setTimeouts(int fd, int timeoutMs)
{
    timeval limit {};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = suseconds_t(timeoutMs % 1000) * 1000;
    // A failure leaves the default (blocking) behaviour; the deadline below
    // still bounds the exchange as long as bytes keep arriving.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

} // namespace

std::optional<QString> floorRequest(const QString& socketPath, const QString& request, int timeoutMs)
{
    if (socketPath.isEmpty())
        return std::nullopt;
    const QByteArray path = socketPath.toUtf8();
    sockaddr_un address {};
    static_assert(sizeof address.sun_path > FloorSocket::kLongestPath);
    if (path.size() > FloorSocket::kLongestPath || path.contains('\0'))
        return std::nullopt;

    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0)
        return std::nullopt;
    setTimeouts(socket.fd(), timeoutMs);

    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;

    // One send; Linux has no SO_NOSIGPIPE, so the flag keeps a closed peer
    // from killing the program. What the send returns does not matter: a
    // failed request simply gets no reply.
    const QByteArray message = request.toUtf8() + '\n';
    (void)::send(socket.fd(), message.constData(), size_t(message.size()), MSG_NOSIGNAL);

    QElapsedTimer clock;
    clock.start();
    const qint64 deadlineMs = qint64(timeoutMs) * FloorSocket::kDeadlineTimeouts;
    auto chunk = std::make_unique<char[]>(FloorSocket::kChunkBytes);
    QByteArray reply;
    for (;;) {
        const ssize_t received = ::recv(socket.fd(), chunk.get(), FloorSocket::kChunkBytes, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 1)
            break; // closed, failed or timed out
        reply.append(chunk.get(), received);
        // Earlier chunks held no newline, so looking at this one is enough.
        if (std::memchr(chunk.get(), '\n', size_t(received)))
            break;
        if (reply.size() >= FloorSocket::kReplyCapBytes)
            return std::nullopt;
        if (clock.elapsed() > deadlineMs)
            break;
    }
    if (reply.isEmpty())
        return std::nullopt;
    return platform::decodeUtf8Lossy(reply);
}

} // namespace glow
