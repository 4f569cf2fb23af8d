#pragma once

#include <QAbstractButton>

namespace tellwick {

// A button the console draws itself that works from the keyboard as a push
// button does: Enter and Return click it as Space does, and it knows whether
// its focus came from the keyboard, the only time its focus ring shows.
class KeyboardButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace tellwick
