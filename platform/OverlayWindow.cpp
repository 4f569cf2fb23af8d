#include "platform/OverlayWindow.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::OverlayWindow {

namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Input shapes need SHAPE 1.1; without it the request would break the
// connection (no extension) or fail (older version). Asked once per connection.
bool inputShapeSupported(xcb_connection_t* connection)
{
    static xcb_connection_t* asked = nullptr;
    static bool supported = false;
    if (connection == asked)
        return supported;
    asked = connection;
    supported = false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!extension || !extension->present)
        return supported;
    std::unique_ptr<xcb_shape_query_version_reply_t, decltype(&std::free)> version(
        xcb_shape_query_version_reply(connection, xcb_shape_query_version(connection), nullptr), &std::free);
    supported = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 1));
    return supported;
}

} // namespace

void prepare(QWidget* panel, bool translucent)
{
    panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
                          | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground, translucent);
    panel->setAttribute(Qt::WA_NoSystemBackground, translucent);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->winId(); // the native window exists from now on, hidden
}

void setClickThrough(QWidget* panel, bool clickThrough)
{
    // On the QWindow: QWidget::setWindowFlag would hide the widget.
    if (QWindow* window = panel->windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, clickThrough);
}

void setInputRegion(QWidget* panel, const QRegion& region)
{
    xcb_connection_t* connection = x11Connection();
    QWindow* window = panel->windowHandle();
    if (!connection || !window || window->flags().testFlag(Qt::WindowTransparentForInput)
        || !inputShapeSupported(connection))
        return;
    const auto id = xcb_window_t(panel->winId());
    if (region.isEmpty()) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    } else {
        const qreal ratio = panel->devicePixelRatioF();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& rect : region) {
            const QRect device(QPoint(int(rect.x() * ratio), int(rect.y() * ratio)),
                               QSize(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio))));
            rects.push_back({ int16_t(device.x()), int16_t(device.y()), uint16_t(device.width()),
                              uint16_t(device.height()) });
        }
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             uint32_t(rects.size()), rects.data());
    }
    xcb_flush(connection);
}

void setExcludedFromCapture(QWidget*, bool)
{
    // X11 lets any client read any window's pixels; there is nothing to ask for.
}

void setOpacity(QWidget* panel, double opacity)
{
    // On the QWindow, which keeps the exact value (the widget keeps 1/255
    // steps) and sends it only when it differs.
    if (QWindow* window = panel->windowHandle())
        window->setOpacity(opacity);
}

void flush()
{
    if (xcb_connection_t* connection = x11Connection())
        xcb_flush(connection);
}

void orderFront(QWidget* panel)
{
    if (!panel->isVisible())
        panel->show();
    panel->raise();
}

void orderOut(QWidget* panel)
{
    panel->hide();
}

} // namespace platform::OverlayWindow
