#pragma once

#include <QList>
#include <QWidget>

namespace platform {
class WindowVisibility;
}

namespace tellwick {

class AppModel;
class EdgeGrip;
class FieldBackground;
class RootView;
class WindowButtons;

// The console's one window: borderless, its content reaching to the top edge
// under a strip where the window can be dragged, with its own close,
// minimise and maximise buttons and resize grips along the edges. Layers,
// back to front: the abyss fill and the drifting backdrop, then the screens.
class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize { 1320, 860 };
    static constexpr QSize kMinimumSize { 900, 660 };
    // The strip at the top where a title bar would be; drag the window there.
    static constexpr int kTitleStrip = 28;

    explicit ConsoleWindow(AppModel& model, QWidget* parent = nullptr);
    ~ConsoleWindow() override;

    RootView* rootView() const { return m_root; }
    FieldBackground* background() const { return m_background; }

    // What Tab walks through, in order: the controls of the screen on show,
    // as they are laid out, then the window's own buttons.
    QList<QWidget*> tabOrder() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutChrome();
    bool spendHomeOnTop() const;
    void coverBackdropIfNeeded();
    void coverBackdropOnceSettled();
    void focusNewScreen();

    AppModel& m_model;
    FieldBackground* m_background;
    RootView* m_root;
    WindowButtons* m_buttons;
    QList<EdgeGrip*> m_grips;
    platform::WindowVisibility* m_visibility = nullptr;
    bool m_started = false;
};

} // namespace tellwick
