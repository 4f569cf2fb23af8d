#include "ScreenProbe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr), &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
}

} // namespace

ScreenProbe::ScreenProbe()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_connection = connection;
    m_root = screens.data->root;
}

ScreenProbe::~ScreenProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QSize ScreenProbe::screenSize() const
{
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr), &std::free);
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

QImage ScreenProbe::grab(const QRect& area) const
{
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()), int16_t(area.y()),
                                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            nullptr),
        &std::free);
    if (!reply || reply->depth < 24)
        return {};
    const int bytes = xcb_get_image_data_length(reply.get());
    if (bytes < area.width() * area.height() * 4)
        return {};
    // 24- and 32-bit Z pixmaps on little-endian servers are BGRX, as RGB32 is.
    QImage image(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
    return image.copy();
}

std::optional<QRect> ScreenProbe::windowOf(qint64 pid, const QString& title) const
{
    const xcb_atom_t pidAtom = atom(m_connection, "_NET_WM_PID");
    const xcb_atom_t nameAtom = atom(m_connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(m_connection, "UTF8_STRING");
    std::vector<xcb_window_t> stack { m_root };
    while (!stack.empty()) {
        const xcb_window_t window = stack.back();
        stack.pop_back();
        const QByteArray ownPid = property(m_connection, window, pidAtom, XCB_ATOM_CARDINAL);
        if (ownPid.size() == 4 && *reinterpret_cast<const quint32*>(ownPid.constData()) == quint32(pid)
            && QString::fromUtf8(property(m_connection, window, nameAtom, utf8)) == title) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr), &std::free);
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
            Reply<xcb_translate_coordinates_reply_t> at(
                xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr),
                &std::free);
            if (attributes && geometry && at && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        }
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr),
                                           &std::free);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        stack.insert(stack.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    return std::nullopt;
}
