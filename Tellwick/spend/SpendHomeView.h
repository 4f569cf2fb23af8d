#pragma once

#include "Tellwick/screens/ConsoleScreen.h"

namespace tellwick {

class AppModel;
class CapsuleButton;

// The spend home. For now a warm placeholder that runs the meter while shown
// and offers the way to the console tab.
class SpendHomeView : public ConsoleScreen {
    Q_OBJECT
public:
    explicit SpendHomeView(AppModel& model, QWidget* parent = nullptr);

    void appeared() override;
    void disappearing() override;

    CapsuleButton* consoleButton() const { return m_console; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& m_model;
    CapsuleButton* m_console;
};

} // namespace tellwick
