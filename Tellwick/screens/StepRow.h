#pragma once

#include <QWidget>

namespace tellwick {

// A numbered step of the onboarding: a round signal badge with the number,
// then the step's title and what it shows below it.
class StepRow : public QWidget {
    Q_OBJECT
public:
    StepRow(int number, const QString& title, QWidget* content, QWidget* parent = nullptr);
};

// The 28-point badge with a step's number.
class StepBadge : public QWidget {
    Q_OBJECT
public:
    explicit StepBadge(int number, QWidget* parent = nullptr);

    int number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
};

} // namespace tellwick
