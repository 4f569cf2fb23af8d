#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace paint {

// Drives animation frames: something whose animation is still running asks
// for the next frame (usually from its paintEvent), and the ticker serves it
// about 60 times a second for as long as someone asks. With nobody asking,
// the timer stops and the program is idle.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker& shared();

    // Repaints the widget on the next frame.
    void requestFrame(QWidget* widget);
    // Calls the function on the next frame, unless the context is gone. One
    // pending call per context: asking again before the frame replaces it.
    void requestCallback(QObject* context, std::function<void()> callback);

    static constexpr int kFrameMs = 16;

private:
    FrameTicker();
    void tick();

    struct Pending {
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    QTimer m_timer;
    std::vector<Pending> m_pending;
};

} // namespace paint
