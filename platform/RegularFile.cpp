#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

RegularFile::RegularFile(int fd, qint64 size)
    : m_fd(fd)
    , m_size(size)
{
}

std::optional<RegularFile> RegularFile::open(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a
    // FIFO; the type is then checked on what was opened, not on the path, so
    // nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return RegularFile(fd, qint64(info.st_size));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 RegularFile::readAt(qint64 offset, char* buffer, qint64 length) const
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, buffer, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 ? -1 : qint64(got);
    }
}

} // namespace platform
