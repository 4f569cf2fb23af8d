#pragma once

#include "Tellwick/screens/ConsoleScreen.h"

namespace tellwick {

class AppModel;
class CapsuleButton;
class GlassCard;
class PromptRow;

// The first thing a new user sees: one sentence to paste into an agent's
// terminal, and "All Done" once the agent has wired itself, which starts the
// setup audit.
class OnboardingView : public ConsoleScreen {
    Q_OBJECT
public:
    static const QString kPrompt;

    explicit OnboardingView(AppModel& model, QWidget* parent = nullptr);

    GlassCard* stepsCard() const { return m_card; }
    PromptRow* promptRow() const { return m_prompt; }
    CapsuleButton* allDoneButton() const { return m_allDone; }

private:
    void copyPrompt();

    AppModel& m_model;
    GlassCard* m_card;
    PromptRow* m_prompt;
    CapsuleButton* m_allDone;
};

} // namespace tellwick
