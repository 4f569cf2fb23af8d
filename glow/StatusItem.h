#pragma once

#include "glow/TrayMenu.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace glow {

class GlowApp;

// The overlay's presence in the panel's system tray: the dotted circle "◌"
// and its small menu. With no tray on the desktop the menu still exists
// (the program runs on without it).
class StatusItem : public QObject {
    Q_OBJECT

public:
    explicit StatusItem(GlowApp& overlay);
    ~StatusItem() override;

    QMenu* menu() { return &m_menu; }

    // The title painted at the sizes trays ask for.
    static QIcon titleIcon();
    static inline const QString kTitle = QStringLiteral("\u25CC");

private:
    TrayMenu m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

} // namespace glow
