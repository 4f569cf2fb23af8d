#pragma once

#include "Tellwick/screens/GlassCard.h"

class QLabel;

namespace tellwick {

class AppModel;
class CapsuleButton;
class FloorIcon;

// Who holds the floor and who is present, with "Test the voice" and
// "Quiet all" / "Resume".
class LiveFloorCard : public GlassCard {
    Q_OBJECT
public:
    explicit LiveFloorCard(AppModel& model, QWidget* parent = nullptr);

    QLabel* floorLabel() const { return m_floor; }
    QLabel* presentLabel() const { return m_present; }
    CapsuleButton* testButton() const { return m_test; }
    CapsuleButton* hushButton() const { return m_hush; }
    FloorIcon* icon() const { return m_icon; }

private:
    void refresh();

    AppModel& m_model;
    FloorIcon* m_icon;
    QLabel* m_floor;
    QLabel* m_present;
    CapsuleButton* m_test;
    CapsuleButton* m_hush;
};

} // namespace tellwick
