#pragma once

#include "Tellwick/screens/ConsoleScreen.h"

#include <QStringList>

namespace tellwick {

class AppModel;
class CapsuleButton;
class GlassCard;

// After a new build: what changed, in six lines, and "Continue".
class WhatsNewView : public ConsoleScreen {
    Q_OBJECT
public:
    static const QStringList kItems;

    WhatsNewView(AppModel& model, const QStringList& items, QWidget* parent = nullptr);

    GlassCard* listCard() const { return m_card; }
    CapsuleButton* continueButton() const { return m_continue; }

private:
    GlassCard* m_card;
    CapsuleButton* m_continue;
};

} // namespace tellwick
