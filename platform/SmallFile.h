#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Reads a regular file whole. Never blocks on a FIFO or a device, and refuses
// anything larger than maxBytes, so the main thread can read markers safely.
// Absent when the path is missing, not a regular file, unreadable or too large.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 maxBytes);

// Strict UTF-8: absent when any sequence is invalid. A leading BOM is dropped.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// Decodes UTF-8, putting U+FFFD in place of each invalid sequence.
QString decodeUtf8Lossy(const QByteArray& bytes);

// Writes the bytes to a temporary file beside the target and renames it over
// the target, so readers see the old or the new content, never a mix.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

// Creates a folder with any missing parents. True when it exists afterwards.
bool makeFolder(const QString& path);

// True when something exists at the path (links followed).
bool pathExists(const QString& path);

// True for a regular file (links followed) that the user may execute.
bool isExecutableFile(const QString& path);

} // namespace platform
