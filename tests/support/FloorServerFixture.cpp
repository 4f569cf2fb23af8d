#include "support/FloorServerFixture.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing {

namespace {

// Waits for the fd to be readable, or the wake pipe, or the time-out.
bool readable(int fd, int wake, int timeoutMs)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { wake, POLLIN, 0 } };
    const int ready = ::poll(fds, 2, timeoutMs);
    return ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN);
}

} // namespace

FloorServerFixture::FloorServerFixture(QString path)
    : m_path(std::move(path))
    , m_started(std::chrono::steady_clock::now())
{
    QFile::remove(m_path);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    const QByteArray bytes = QFile::encodeName(m_path);
    sockaddr_un address {};
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_thread = std::thread([this] { serve(); });
}

FloorServerFixture::~FloorServerFixture()
{
    m_stop = true;
    if (m_wake[1] >= 0)
        (void)::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
    QFile::remove(m_path);
}

void FloorServerFixture::setReply(const Reply& reply)
{
    std::lock_guard lock(m_mutex);
    m_reply = reply;
}

QList<QByteArray> FloorServerFixture::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<qint64> FloorServerFixture::arrivals() const
{
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

void FloorServerFixture::serve()
{
    while (!m_stop) {
        if (!readable(m_listen, m_wake[0], 200))
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        {
            std::lock_guard lock(m_mutex);
            m_arrivals.append(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - m_started)
                                  .count());
        }
        ++m_connections;
        answer(fd);
        ::close(fd);
    }
}

void FloorServerFixture::answer(int fd)
{
    QByteArray request;
    char buffer[4096];
    while (!request.contains('\n') && readable(fd, m_wake[0], 2000)) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, got);
    }
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        reply = m_reply;
    }
    if (reply.silent) {
        // Until the client hangs up (or the fixture ends).
        while (readable(fd, m_wake[0], 5000) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        return;
    }
    if (reply.endless) {
        const QByteArray block(65536, 'x');
        while (!m_stop) {
            const ssize_t sent = ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            m_streamed += sent;
        }
        return;
    }
    for (const QByteArray& chunk : reply.chunks) {
        if (reply.chunkDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.chunkDelayMs));
        if (::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) < 0)
            return;
    }
}

} // namespace testing
