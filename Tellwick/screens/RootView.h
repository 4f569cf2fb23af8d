#pragma once

#include "Tellwick/core/AppModel.h"

#include <QWidget>

namespace tellwick {

class ScreenSwitcher;

// Shows the screen family of the model's stage: onboarding, audit, the home
// screens or what's new, changing with a 0.5 s transition.
class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStageSeconds = 0.5;

    explicit RootView(AppModel& model, QWidget* parent = nullptr);

    // The window is on screen: the current screen has appeared.
    void appeared();

    ScreenSwitcher* switcher() const { return m_switcher; }

signals:
    // The screen on top changed (the spend home covers the backdrop).
    void screenChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    AppModel& m_model;
    ScreenSwitcher* m_switcher;
    AppModel::Stage m_shown;
    bool m_appeared = false;
};

} // namespace tellwick
