#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

namespace platform {

// Follows whether a compositing manager runs on the display, and says so the
// moment that changes. On X11 a compositor owns the selection
// _NET_WM_CM_S<screen>; the X server reports every change of its owner
// (a compositor starting, ending or crashing) as an XFixes event, which this
// picks out of the events Qt reads from its connection. Nothing is polled.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Starts watching at once; the application must exist.
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;

    // Whether a compositor runs, as last heard. Always true off X11, where
    // windows are always composited.
    bool running() const;

    // Whether changes are reported through compositorChanged(). False only
    // on an X server without XFixes: running() then asks the display each
    // time instead.
    bool notifies() const { return m_notifies; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A compositor started (true) or ended (false).
    void compositorChanged(bool running);

private:
    bool askDisplay() const;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_selection = 0;
    uint8_t m_firstXFixesEvent = 0;
    bool m_notifies = false;
    bool m_running = true;
};

} // namespace platform
