#pragma once

#include <QString>

namespace platform {

// What the programs ask of the desktop. The model calls these and never
// waits for them; whatever the desktop does with the request is its own.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Opens a file with the application the desktop associates with it.
    virtual void openFile(const QString& path) = 0;

    // Shows a file manager window with the item selected.
    virtual void showInFileManager(const QString& path) = 0;

    // Posts a system notification.
    virtual void notify(const QString& title, const QString& subtitle, const QString& message) = 0;
};

} // namespace platform
