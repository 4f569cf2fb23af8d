#pragma once

#include <QWidget>

namespace tellwick {

// A screen of the console window. The screen switcher tells it when it comes
// on screen and when it starts to leave, so that it can start and stop what
// it polls exactly then.
class ConsoleScreen : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void appeared() { }
    virtual void disappearing() { }

    // A screen on its way out still shows while it fades, but takes no input.
    void setLeaving() { m_leaving = true; }
    bool leaving() const { return m_leaving; }

private:
    bool m_leaving = false;
};

} // namespace tellwick
