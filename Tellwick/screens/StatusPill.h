#pragma once

#include <QWidget>

class QLabel;

namespace tellwick {

class AppModel;
class StatusDot;

// The console home's status: "Voice is live" with a glowing mint dot,
// "Starting…", or "Quiet", on a glass capsule.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(AppModel& model, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    StatusDot* dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppModel& m_model;
    StatusDot* m_dot;
    QLabel* m_label;
};

} // namespace tellwick
