#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace platform {

// Tells when a window stops or starts being visible to the user: minimised,
// hidden or unmapped counts as not visible. X11 never reports a window as
// fully covered by others, so covering alone does not count here.
class WindowVisibility : public QObject {
    Q_OBJECT
public:
    explicit WindowVisibility(QWindow* window, QObject* parent = nullptr);

    bool isVisible() const { return m_visible; }

signals:
    // Emitted only when the answer changes.
    void visibilityChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reevaluate();

    QPointer<QWindow> m_window;
    bool m_visible = false;
};

} // namespace platform
