#pragma once

#include "platform/DesktopServices.h"

#include <QList>
#include <QStringList>

namespace testing {

// Desktop services that only remember what they were asked.
class RecordingDesktop : public platform::DesktopServices {
public:
    struct Notice {
        QString title;
        QString subtitle;
        QString message;
    };

    void openFile(const QString& path) override { opened.append(path); }
    void showInFileManager(const QString& path) override { shown.append(path); }
    void notify(const QString& title, const QString& subtitle, const QString& message) override
    {
        notices.append({ title, subtitle, message });
    }

    QStringList opened;
    QStringList shown;
    QList<Notice> notices;
};

} // namespace testing
