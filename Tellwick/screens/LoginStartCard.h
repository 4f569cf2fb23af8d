#pragma once

#include "Tellwick/screens/GlassCard.h"

class QLabel;

namespace tellwick {

class AppModel;
class ToggleSwitch;

// The console home's card for the start at login: whether the desktop
// brings the voice stack up when the user logs in, with a switch that turns
// it on or off for this user. It shows only where the package installed
// the autostart entry, and follows the model.
class LoginStartCard : public GlassCard {
    Q_OBJECT
public:
    explicit LoginStartCard(AppModel& model, QWidget* parent = nullptr);

    ToggleSwitch* toggle() const { return m_switch; }
    QLabel* textLabel() const { return m_text; }
    QLabel* stateLabel() const { return m_state; }

    // Takes the model's state: shown, on or off, and why a switch failed.
    void refresh();

private:
    AppModel& m_model;
    QLabel* m_text;
    ToggleSwitch* m_switch;
    QLabel* m_state;
};

} // namespace tellwick
