#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

namespace paint {

struct Pending {
    QPointer<QObject> context;
    std::function<void()> callback;
};

// Drives animation frames: something whose animation is still running asks
// for the next frame (usually from its paintEvent), and the ticker serves it
// about 60 times a second for as long as someone asks. With nobody asking,
// the timer stops and the program is idle. Requests from widgets whose
// window is not exposed (minimised, unmapped) wait, without a timer, until
// the window shows again.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker& shared();

    // Repaints the widget on the next frame.
    void requestFrame(QWidget* widget);
    // Calls the function on the next frame, unless the context is gone. One
    // pending call per context: asking again before the frame replaces it.
    void requestCallback(QObject* context, std::function<void()> callback);
    // Whether frames are being served now (something is animating).
    bool running() const { return m_timer.isActive(); }

    static constexpr int kFrameMs = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameTicker();
    void tick();
    void park(const Pending& pending, QWindow* window);


    QTimer m_timer;
    std::vector<Pending> m_pending;
    std::vector<std::pair<QPointer<QWindow>, Pending>> m_parked;
};

} // namespace paint
