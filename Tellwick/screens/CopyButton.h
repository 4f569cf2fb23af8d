#pragma once

#include "Tellwick/screens/CapsuleButton.h"
#include "paint/Animation.h"

namespace tellwick {

// The prompt's copy button: "Copy" with a two-sheets symbol, turning into a
// mint "Copied" with a tick for a moment after each press.
class CopyButton : public CapsuleButton {
    Q_OBJECT
public:
    explicit CopyButton(QWidget* parent = nullptr);

    // How long "Copied" shows after a press.
    static constexpr int kCopiedMs = 1600;

    bool copied() const { return m_copied; }
    // Eases into or out of the copied look (0.15 s in, 0.3 s out).
    void setCopied(bool copied);
    // Puts the text on the clipboard and shows "Copied" for kCopiedMs; each
    // call schedules its own return to "Copy".
    void copy(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static Look lookFor(bool copied);

    bool m_copied = false;
    paint::Animated m_progress;
};

} // namespace tellwick
