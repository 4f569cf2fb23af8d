#pragma once

#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleScreen.h"

namespace tellwick {

class ScreenSwitcher;

// The home screens once setup is done: the spend home or the console home,
// following the model's home tab, cross-fading in 0.4 s.
class RevealedView : public ConsoleScreen {
    Q_OBJECT
public:
    static constexpr double kTabSeconds = 0.4;

    explicit RevealedView(AppModel& model, QWidget* parent = nullptr);

    void appeared() override;
    void disappearing() override;

    ScreenSwitcher* switcher() const { return m_switcher; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    AppModel& m_model;
    ScreenSwitcher* m_switcher;
    AppModel::HomeTab m_shown;
};

} // namespace tellwick
