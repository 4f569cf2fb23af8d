#include "paint/FrameTicker.h"

#include <QEvent>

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

namespace {

QWindow* hiddenWindowOf(QObject* context)
{
    auto* widget = qobject_cast<QWidget*>(context);
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    return window && !window->isExposed() ? window : nullptr;
}

} // namespace

void FrameTicker::tick()
{
    std::vector<Pending> due;
    due.swap(m_pending);
    for (const Pending& pending : due) {
        if (!pending.context)
            continue;
        if (QWindow* hidden = hiddenWindowOf(pending.context))
            park(pending, hidden);
        else
            pending.callback();
    }
    if (m_pending.empty())
        m_timer.stop();
}

void FrameTicker::park(const Pending& pending, QWindow* window)
{
    const bool watched = std::any_of(m_parked.begin(), m_parked.end(), [window](const auto& p) { return p.first == window; });
    if (!watched)
        window->installEventFilter(this);
    m_parked.emplace_back(window, pending);
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWindow*>(watched);
    if (window && event->type() == QEvent::Expose && window->isExposed()) {
        window->removeEventFilter(this);
        for (auto it = m_parked.begin(); it != m_parked.end();) {
            if (it->first == window || !it->first) {
                if (it->second.context)
                    requestCallback(it->second.context, it->second.callback);
                it = m_parked.erase(it);
            } else {
                ++it;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace paint
