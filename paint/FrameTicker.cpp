#include "paint/FrameTicker.h"

#include <algorithm>

namespace paint {

FrameTicker& FrameTicker::shared()
{
    static FrameTicker* ticker = new FrameTicker;
    return *ticker;
}

FrameTicker::FrameTicker()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::requestFrame(QWidget* widget)
{
    QPointer<QWidget> guarded(widget);
    requestCallback(widget, [guarded] {
        if (guarded)
            guarded->update();
    });
}

void FrameTicker::requestCallback(QObject* context, std::function<void()> callback)
{
    auto same = std::find_if(m_pending.begin(), m_pending.end(), [context](const Pending& p) { return p.context == context; });
    if (same != m_pending.end())
        same->callback = std::move(callback);
    else
        m_pending.push_back({ context, std::move(callback) });
    if (!m_timer.isActive())
        m_timer.start();
}

void FrameTicker::tick()
{
    std::vector<Pending> due;
    due.swap(m_pending);
    for (const Pending& pending : due) {
        if (pending.context)
            pending.callback();
    }
    if (m_pending.empty())
        m_timer.stop();
}

} // namespace paint
