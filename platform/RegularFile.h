#pragma once

#include <QString>

#include <optional>

namespace platform {

// A regular file open for reading, for files too large to read whole. Opening
// never waits: a FIFO, a device, a socket or a folder at the path is refused,
// and so is anything that cannot be opened. Reads name their offset, so
// several threads may read one open file side by side.
class RegularFile {
public:
    static std::optional<RegularFile> open(const QString& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The size when the file was opened; what is written later is not read.
    qint64 size() const { return m_size; }

    // Reads up to `length` bytes from `offset`: the number read, 0 at the end
    // of the file, -1 on an error.
    qint64 readAt(qint64 offset, char* buffer, qint64 length) const;

private:
    RegularFile(int fd, qint64 size);

    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace platform
