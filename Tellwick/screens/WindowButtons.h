#pragma once

#include <QAbstractButton>

namespace tellwick {

// One of the window's own controls (the window has no title bar of the
// desktop's): a small round button that shows its colour and glyph when the
// pointer is over the group or it has keyboard focus.
class WindowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Close, Minimise, Maximise };

    WindowButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setLit(bool lit);

    static constexpr int kDiameter = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind m_kind;
    bool m_lit = false;
};

// Close, minimise and maximise, side by side.
class WindowButtons : public QWidget {
    Q_OBJECT
public:
    explicit WindowButtons(QWidget* window, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void light(bool lit);

    QList<WindowButton*> m_buttons;
};

} // namespace tellwick
