#include "platform/WindowVisibility.h"

#include <QEvent>

namespace platform {

WindowVisibility::WindowVisibility(QWindow* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    if (!window)
        return;
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &WindowVisibility::reevaluate);
    connect(window, &QWindow::windowStateChanged, this, &WindowVisibility::reevaluate);
    m_visible = window->isExposed() && window->visibility() != QWindow::Minimized
        && window->visibility() != QWindow::Hidden;
}

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, &WindowVisibility::reevaluate, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void WindowVisibility::reevaluate()
{
    if (!m_window)
        return;
    const QWindow::Visibility state = m_window->visibility();
    const bool visible = m_window->isExposed() && state != QWindow::Minimized && state != QWindow::Hidden;
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibilityChanged(visible);
}

} // namespace platform
