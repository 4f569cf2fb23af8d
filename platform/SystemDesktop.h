#pragma once

#include "platform/DesktopServices.h"

#include <QObject>

namespace platform {

// The freedesktop implementation: D-Bus for notifications and the file
// manager, the desktop's URL handler for opening files.
class SystemDesktop : public QObject, public DesktopServices {
    Q_OBJECT
public:
    using QObject::QObject;

    void openFile(const QString& path) override;
    void showInFileManager(const QString& path) override;
    void notify(const QString& title, const QString& subtitle, const QString& message) override;

    // Notification body text: the servers that read markup get it escaped,
    // so any text shows as written.
    static QString notificationBody(const QString& message, bool serverReadsMarkup);
};

} // namespace platform
