#include "Tellwick/screens/RevealedView.h"

#include "Tellwick/screens/HomeView.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/spend/SpendHomeView.h"

namespace tellwick {

namespace {

ConsoleScreen* makeTab(AppModel& model, AppModel::HomeTab tab)
{
    if (tab == AppModel::HomeTab::Console)
        return new HomeView(model);
    return new SpendHomeView(model);
}

} // namespace

RevealedView::RevealedView(AppModel& model, QWidget* parent)
    : ConsoleScreen(parent)
    , m_model(model)
    , m_switcher(new ScreenSwitcher(this))
    , m_shown(model.homeTab())
{
    m_switcher->showScreen(makeTab(model, m_shown), ScreenSwitcher::Entrance::Fade, kTabSeconds);
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::HomeTab)
            follow();
    });
}

void RevealedView::follow()
{
    // Only a real change of tab switches; rewriting the same tab does nothing.
    if (m_model.homeTab() == m_shown)
        return;
    m_shown = m_model.homeTab();
    m_switcher->showScreen(makeTab(m_model, m_shown), ScreenSwitcher::Entrance::Fade, kTabSeconds);
}

void RevealedView::appeared()
{
    m_switcher->appeared();
}

void RevealedView::disappearing()
{
    m_switcher->disappearing();
}

void RevealedView::resizeEvent(QResizeEvent*)
{
    m_switcher->setGeometry(rect());
}

} // namespace tellwick
