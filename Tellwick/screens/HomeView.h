#pragma once

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleScreen.h"

class QLabel;
class QScrollArea;

namespace tellwick {

class ActionCard;
class AdaptiveGridLayout;
class CapsuleButton;
class LiveFloorCard;
class LoginStartCard;
class StatusPill;
class UpdateBanner;

// The console home: the way back to the spend home, the live status, the
// update banner, the live floor, voice history, updates and the start at
// login, what the product does, and the version. Polls the floor while it is on screen.
class HomeView : public ConsoleScreen {
    Q_OBJECT
public:
    explicit HomeView(AppModel& model, QWidget* parent = nullptr);

    void appeared() override;
    void disappearing() override;

    StatusPill* statusPill() const { return m_pill; }
    UpdateBanner* updateBanner() const { return m_banner; }
    LiveFloorCard* floorCard() const { return m_floor; }
    ActionCard* historyCard() const { return m_history; }
    ActionCard* updatesCard() const { return m_updates; }
    LoginStartCard* loginStartCard() const { return m_loginStart; }
    AdaptiveGridLayout* actionGrid() const { return m_actionGrid; }
    AdaptiveGridLayout* featureGrid() const { return m_featureGrid; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* footer() const { return m_footer; }

private:
    void refresh(AppModel::Field field);

    AppModel& m_model;
    CapsuleButton* m_spend;
    StatusPill* m_pill;
    QScrollArea* m_scroll;
    UpdateBanner* m_banner;
    LiveFloorCard* m_floor;
    ActionCard* m_history;
    ActionCard* m_updates;
    LoginStartCard* m_loginStart;
    AdaptiveGridLayout* m_actionGrid;
    AdaptiveGridLayout* m_featureGrid;
    QLabel* m_footer;
};

} // namespace tellwick
