#pragma once

#include <QMenu>

namespace glow {

// The tray item's menu, whose items' key equivalents work while it is open.
// A tray menu belongs to no window of the program, so Qt's shortcuts, which
// follow the active window, never reach its actions; yet the open menu is the
// only time the overlay has the keyboard. Here a key press that matches an
// enabled item's shortcut closes the menu and runs the item, as a click would.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace glow
