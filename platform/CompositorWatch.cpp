#include "platform/CompositorWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The X screen number of the display: its "screen" part (":0.1" is 1).
int x11ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    if (dot > colon && colon >= 0)
        return display.mid(dot + 1).toInt();
    return 0;
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == screenNumber)
            return screens.data->root;
    }
    return XCB_NONE;
}

} // namespace

CompositorWatch::CompositorWatch(QObject* parent)
    : QObject(parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    m_connection = x11 ? x11->connection() : nullptr;
    if (!m_connection) {
        // Nothing to watch: off X11 the windowing system composites always.
        m_notifies = true;
        return;
    }

    const int screenNumber = x11ScreenNumber();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
                              nullptr),
        &std::free);
    if (!atom)
        return;
    m_selection = atom->atom;

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    const xcb_window_t root = rootWindow(m_connection, screenNumber);
    if (xfixes && xfixes->present && root != XCB_NONE) {
        // A client names the XFixes version it speaks before its first
        // request; selection events came with version 1.
        const ReplyPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(
                m_connection, xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                nullptr),
            &std::free);
        if (version && version->major_version >= 1) {
            // The request is never undone: every watch of this connection
            // shares it, and an unwanted event costs nothing. (Qt asks for
            // the same events on a window of its own; those on the root
            // window only tell it again what it knows.)
            const uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
            const xcb_void_cookie_t select
                = xcb_xfixes_select_selection_input_checked(m_connection, root, m_selection, mask);
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, select)) {
                std::free(error);
            } else {
                m_firstXFixesEvent = xfixes->first_event;
                m_notifies = true;
                QCoreApplication::instance()->installNativeEventFilter(this);
            }
        }
    }
    // Asked only now that changes are watched: one in between is not lost.
    m_running = askDisplay();
}

CompositorWatch::~CompositorWatch()
{
    if (m_notifies && m_connection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::running() const
{
    return m_notifies ? m_running : askDisplay();
}

bool CompositorWatch::askDisplay() const
{
    if (!m_connection)
        return true;
    if (m_selection == XCB_NONE)
        return false;
    const ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_notifies || !m_connection || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_firstXFixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_selection)
        return false;
    // A new owner is a compositor starting; its window destroyed or its
    // connection closed (it ended or crashed) leaves the selection unowned.
    const bool running = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
    if (running != m_running) {
        m_running = running;
        emit compositorChanged(running);
    }
    // Never swallowed: Qt reads the same events for its own bookkeeping.
    return false;
}

} // namespace platform
