#pragma once

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleScreen.h"
#include "Tellwick/spend/SpendSizes.h"

class QBoxLayout;
class QSpacerItem;

namespace tellwick {

class AccountStrip;
class BigSpend;
class ByModelPanel;
class ClaudeMascot;
class ConsoleButton;
class FlipClock;
class OverviewPanel;
class SparklinePanel;
class SpendHeader;

// The spend home: a warm, near-black monitor screen with the live status,
// the split-flap clock, this month's spend as one large figure beside the
// mascot, the accounts and three panels, every size following the window.
// It runs the meter while it is on screen.
class SpendHomeView : public ConsoleScreen {
    Q_OBJECT
public:
    explicit SpendHomeView(AppModel& model, QWidget* parent = nullptr);

    void appeared() override;
    void disappearing() override;

    const SpendSizes& sizes() const { return m_sizes; }
    bool active() const;

    SpendHeader* header() const { return m_header; }
    FlipClock* clock() const { return m_clock; }
    BigSpend* bigSpend() const { return m_big; }
    AccountStrip* accountStrip() const { return m_accounts; }
    OverviewPanel* overview() const { return m_overview; }
    ByModelPanel* byModel() const { return m_byModel; }
    SparklinePanel* sparkline() const { return m_sparkline; }
    QWidget* panelRow() const { return m_panels; }
    ClaudeMascot* figureMascot() const { return m_figureMascot; }
    ClaudeMascot* headerMascot() const { return m_headerMascot; }
    ConsoleButton* consoleButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh(AppModel::Field field);
    void applySnapshot();
    void applySizes();

    AppModel& m_model;
    SpendSizes m_sizes;
    SpendHeader* m_header;
    FlipClock* m_clock;
    BigSpend* m_big;
    QWidget* m_mascotSlot;
    AccountStrip* m_accounts;
    QWidget* m_panels;
    OverviewPanel* m_overview;
    ByModelPanel* m_byModel;
    SparklinePanel* m_sparkline;
    ClaudeMascot* m_figureMascot;
    ClaudeMascot* m_headerMascot;
    QBoxLayout* m_column;
};

} // namespace tellwick
