#include "Tellwick/screens/RootView.h"

#include "Tellwick/screens/AuditView.h"
#include "Tellwick/screens/OnboardingView.h"
#include "Tellwick/screens/RevealedView.h"
#include "Tellwick/screens/ScreenSwitcher.h"
#include "Tellwick/screens/WhatsNewView.h"

namespace tellwick {

namespace {

ConsoleScreen* makeScreen(AppModel& model, AppModel::Stage stage)
{
    switch (stage) {
    case AppModel::Stage::Onboarding:
        return new OnboardingView(model);
    case AppModel::Stage::Auditing:
        return new AuditView(model);
    case AppModel::Stage::Revealed:
        return new RevealedView(model);
    case AppModel::Stage::WhatsNew:
        return new WhatsNewView(model, WhatsNewView::kItems);
    }
    return new OnboardingView(model);
}

ScreenSwitcher::Entrance entranceFor(AppModel::Stage stage)
{
    return stage == AppModel::Stage::Revealed ? ScreenSwitcher::Entrance::FadeFromLarger : ScreenSwitcher::Entrance::Fade;
}

} // namespace

RootView::RootView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_switcher(new ScreenSwitcher(this))
    , m_shown(model.stage())
{
    m_switcher->showScreen(makeScreen(model, m_shown), entranceFor(m_shown), kStageSeconds);
    connect(&m_model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::Stage)
            follow();
    });
}

void RootView::appeared()
{
    m_appeared = true;
    m_switcher->appeared();
}

void RootView::follow()
{
    if (m_model.stage() == m_shown)
        return;
    m_shown = m_model.stage();
    // The stage chosen at start-up, before anything is on screen, needs no transition.
    m_switcher->showScreen(makeScreen(m_model, m_shown), entranceFor(m_shown), m_appeared ? kStageSeconds : 0);
    emit screenChanged();
}

void RootView::resizeEvent(QResizeEvent*)
{
    m_switcher->setGeometry(rect());
}

} // namespace tellwick
