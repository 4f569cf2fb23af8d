#pragma once

#include <QWidget>

namespace glow {

// One borderless, never-focused window above everything, holding one view
// that fills it.
class OverlayPanel : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Glow, HeadsUp };

    // Takes the content over. `translucent` only with a compositor.
    OverlayPanel(Kind kind, QWidget* content, bool translucent);

    // Places the panel, its content resized with it at once (a hidden
    // widget would otherwise learn its size only when shown).
    void setFrame(const QRect& frame);

    Kind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    bool translucent() const { return m_translucent; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const Kind m_kind;
    QWidget* const m_content;
    const bool m_translucent;
};

} // namespace glow
