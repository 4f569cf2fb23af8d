#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Whether the desktop can install a downloaded Debian package, and the one
// command that installs it from a terminal where it cannot.
class PackageInstaller {
public:
    // The desktop's own: xdg-mime from the search path, and the XDG
    // applications folders ($XDG_DATA_HOME and $XDG_DATA_DIRS).
    PackageInstaller();
    PackageInstaller(QString xdgMime, QStringList applicationFolders);

    // The desktop entry (its file) of the application the desktop opens
    // Debian packages with, when that application installs them. Nothing when
    // xdg-mime is missing, fails or names no entry; when the entry it names
    // is not installed or is hidden; or when the entry is an archive viewer,
    // which would show the package's files instead of installing it.
    // Runs xdg-mime (up to 5 s): worker threads only.
    std::optional<QString> installer() const;

    // Whether the file's name says it is a Debian package.
    static bool isPackage(const QString& path);

    // "sudo apt-get install '<path>'", the path quoted for a POSIX shell so
    // that any character in it (spaces, quotes, $) is taken literally.
    static QString installCommand(const QString& path);

private:
    std::optional<QString> desktopEntry(const QString& id) const;

    QString m_xdgMime;
    QStringList m_applicationFolders;
};

} // namespace platform
