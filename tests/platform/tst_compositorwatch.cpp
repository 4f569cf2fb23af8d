#include "platform/CompositorWatch.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Stands in for a compositing manager: a client of its own that claims the
// compositor's selection of its screen, and ends the way a real one can.
class FakeCompositor {
public:
    enum class End { ConnectionClosed, WindowDestroyed, SelectionReleased };

    FakeCompositor()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()),
                                  nullptr),
            &std::free);
        m_selection = atom->atom;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(m_connection);
    }

    ~FakeCompositor()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool connected() const { return !xcb_connection_has_error(m_connection); }

    bool selectionOwned() const
    {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr),
            &std::free);
        return owner && owner->owner != XCB_NONE;
    }

    void claim()
    {
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    void end(End how)
    {
        switch (how) {
        case End::ConnectionClosed:
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        case End::WindowDestroyed:
            xcb_destroy_window(m_connection, m_window);
            break;
        case End::SelectionReleased:
            xcb_set_selection_owner(m_connection, XCB_NONE, m_selection, XCB_CURRENT_TIME);
            break;
        }
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_window_t m_window = XCB_NONE;
};

} // namespace

Q_DECLARE_METATYPE(FakeCompositor::End)

// The watch on a real X display: a compositor starting, and every way one
// can end, reach it as a signal.
class CompositorWatchTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheCompositor_data()
    {
        QTest::addColumn<FakeCompositor::End>("end");
        QTest::newRow("the compositor's connection closes (it ends or crashes)") << FakeCompositor::End::ConnectionClosed;
        QTest::newRow("the window owning the selection is destroyed") << FakeCompositor::End::WindowDestroyed;
        QTest::newRow("the selection is given up") << FakeCompositor::End::SelectionReleased;
    }

    void followsTheCompositor()
    {
        QFETCH(FakeCompositor::End, end);
        FakeCompositor compositor;
        QVERIFY(compositor.connected());
        if (compositor.selectionOwned())
            QSKIP("a compositor runs on this display already");
        platform::CompositorWatch watch;
        QVERIFY(watch.notifies());
        QVERIFY(!watch.running());
        QSignalSpy changes(&watch, &platform::CompositorWatch::compositorChanged);

        compositor.claim();
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QVERIFY(watch.running());

        compositor.end(end);
        QTRY_COMPARE(changes.count(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QVERIFY(!watch.running());
    }
};

int main(int argc, char** argv)
{
    // The watch reads the events of Qt's own X connection: this test needs
    // Qt on X11, not the offscreen platform the other tests use.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("no X display: run under scripts/test.sh\n", stderr);
        return qEnvironmentVariableIntValue("TELLWICK_REQUIRE_DISPLAY") == 1 ? 1 : 77;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    CompositorWatchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_compositorwatch.moc"
