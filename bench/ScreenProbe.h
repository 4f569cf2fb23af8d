#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

struct xcb_connection_t;

// Reads what the X display shows, on a connection of its own: the frame on
// screen, after the program drew it, flushed it and, with a compositor, the
// compositor put it there. For benchmarks that time "until the user sees it".
class ScreenProbe {
public:
    ScreenProbe();
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    bool connected() const { return m_connection != nullptr; }
    QSize screenSize() const;

    // A rectangle of the screen as it is now (root window coordinates).
    QImage grab(const QRect& area) const;

    // The on-screen rectangle of the top-level window with this _NET_WM_PID
    // and this title, once the window manager has shown it.
    std::optional<QRect> windowOf(qint64 pid, const QString& title) const;

private:
    xcb_connection_t* m_connection = nullptr;
    unsigned m_root = 0;
};
