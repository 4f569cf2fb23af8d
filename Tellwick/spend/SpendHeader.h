#pragma once

#include "Tellwick/screens/KeyboardButton.h"
#include <QWidget>

namespace tellwick {

// The round, outlined symbol button of the spend header that opens the console.
class ConsoleButton : public KeyboardButton {
    Q_OBJECT
public:
    explicit ConsoleButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The spend home's header: the mascot badge, the warm wordmark, "· Claude
// Code spend", the live status pill and the console button.
class SpendHeader : public QWidget {
    Q_OBJECT
public:
    explicit SpendHeader(QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return m_active; }
    QString statusText() const;
    ConsoleButton* consoleButton() const { return m_console; }
    // Where the badge's mascot sits.
    QWidget* mascotSlot() const { return m_mascotSlot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pillRect() const;
    // Sizes the status pill for the state and draws it again.
    void showStatus();

    bool m_active = false;
    QWidget* m_badge;
    QWidget* m_mascotSlot;
    QWidget* m_pillSlot;
    ConsoleButton* m_console;
};

} // namespace tellwick
