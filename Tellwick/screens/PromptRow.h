#pragma once

#include <QWidget>

class QLabel;

namespace tellwick {

class CopyButton;

// The sentence to paste into an agent's terminal, selectable by hand, with
// its copy button at the trailing end, on a dark, mint-edged plate.
class PromptRow : public QWidget {
    Q_OBJECT
public:
    PromptRow(const QString& prompt, QWidget* parent = nullptr);

    QLabel* promptLabel() const { return m_prompt; }
    CopyButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_prompt;
    CopyButton* m_copy;
};

} // namespace tellwick
