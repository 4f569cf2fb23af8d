// One run of a history viewer on the X display, as a person meets it: the
// viewer is started on a history folder and the clock runs until the screen
// shows its list drawn (the first complete frame, after the load, the layout,
// the paint and the flush); once it has gone quiet (the list laid out to its
// end) its peak memory is read; then it is paged through with the keyboard,
// each key sent to its window and timed until the screen shows the list
// moved. Prints one line of figures; viewer_memory.py runs it for two builds
// in turns and sums the rounds up.
//
//   bench_viewer_frames VIEWER FOLDER [PAGES]
//
// Prints: first_frame_ms quiet_ms cpu_s peak_loaded_kib peak_kib, then
// page_ms (PAGES page downs from the top, a jump to the end, PAGES page ups)
// as comma-separated values.

#include "ScreenProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The viewer's accent blue (48, 140, 198), in which each row's reply symbol
// is drawn, counted on every other pixel of every other line.
int accentPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            count += b > 150 && b - r > 100 && b - g > 40;
        }
    }
    return count;
}

// The process's CPU time so far and its resident high-water mark, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    // After the name: state is field 0, user and system time 11 and 12.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 peakKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Key presses sent to the window that has the input focus, as the X server
// would deliver them from a keyboard.
class Keyboard {
public:
    Keyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> mapping(
            xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)),
                                           nullptr),
            &std::free);
        if (!mapping)
            return;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int code = 0; code < count; ++code) {
            for (int i = 0; i < mapping->keysyms_per_keycode; ++i)
                m_codes.push_back({ symbols[code * mapping->keysyms_per_keycode + i], uint8_t(setup->min_keycode + code) });
        }
    }
    ~Keyboard() { xcb_disconnect(m_connection); }

    bool press(xcb_keysym_t symbol)
    {
        Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr),
                                                 &std::free);
        uint8_t code = 0;
        for (const auto& [sym, keycode] : m_codes) {
            if (sym == symbol) {
                code = keycode;
                break;
            }
        }
        if (!focus || focus->focus <= XCB_INPUT_FOCUS_POINTER_ROOT || code == 0)
            return false;
        for (uint8_t type : { uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE) }) {
            xcb_key_press_event_t event {};
            event.response_type = type;
            event.detail = code;
            event.time = XCB_CURRENT_TIME;
            event.root = m_root;
            event.event = focus->focus;
            event.same_screen = 1;
            xcb_send_event(m_connection, 0, focus->focus,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(m_connection);
        return true;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::vector<std::pair<xcb_keysym_t, uint8_t>> m_codes;
};

constexpr xcb_keysym_t kPageDown = 0xff56;
constexpr xcb_keysym_t kPageUp = 0xff55;
constexpr xcb_keysym_t kEnd = 0xff57;
constexpr xcb_keysym_t kTab = 0xff09;

// From a key press to the screen showing the list changed; -1 when it did
// not change within two seconds.
double frameAfter(Keyboard& keyboard, xcb_keysym_t key, const ScreenProbe& screen, const QRect& list)
{
    const QImage before = screen.grab(list);
    QElapsedTimer clock;
    clock.start();
    if (!keyboard.press(key))
        return -1;
    while (clock.elapsed() < 2000) {
        if (screen.grab(list) != before)
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_viewer_frames VIEWER FOLDER [PAGES]\n");
        return 2;
    }
    const int pages = argc > 3 ? std::atoi(argv[3]) : 100;
    ScreenProbe screen;
    Keyboard keyboard;
    if (!screen.connected()) {
        std::fprintf(stderr, "bench_viewer_frames: no X display\n");
        return 77;
    }

    QProcess viewer;
    viewer.setStandardOutputFile(QProcess::nullDevice());
    viewer.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    viewer.start(QString::fromLocal8Bit(argv[1]), { QString::fromLocal8Bit(argv[2]) });
    if (!viewer.waitForStarted())
        return 1;
    const qint64 pid = viewer.processId();

    // The first frame on screen with a few rows drawn whole: their reply
    // symbols' discs, some three hundred accent pixels each (seventy of
    // them counted).
    std::optional<QRect> window;
    double firstFrameMs = -1;
    while (clock.elapsed() < 60000) {
        window = screen.windowOf(pid, QStringLiteral("Tellwick"));
        if (window && accentPixels(screen.grab(*window)) > 200) {
            firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::msleep(2);
    }
    if (firstFrameMs < 0) {
        std::fprintf(stderr, "bench_viewer_frames: the list never showed\n");
        viewer.kill();
        viewer.waitForFinished();
        return 1;
    }

    // Quiet: no CPU time used for a whole second (the list laid out).
    double cpu = cpuSeconds(pid);
    QElapsedTimer still;
    still.start();
    while (clock.elapsed() < 120000 && still.elapsed() < 1000) {
        QThread::msleep(50);
        const double now = cpuSeconds(pid);
        if (now != cpu) {
            cpu = now;
            still.restart();
        }
    }
    const double quietMs = double(clock.nsecsElapsed()) / 1e6 - 1000;
    const qint64 peakLoaded = peakKib(pid);

    // The list below the header, paged through from the keyboard. Focus goes
    // first to the header's Refresh button; Tab moves it to the list.
    const QRect list = window->adjusted(0, 60, 0, 0);
    keyboard.press(kTab);
    QThread::msleep(300);
    QStringList frames;
    for (int i = 0; i < pages; ++i)
        frames.append(QString::number(frameAfter(keyboard, kPageDown, screen, list), 'f', 2));
    frames.append(QString::number(frameAfter(keyboard, kEnd, screen, list), 'f', 2));
    for (int i = 0; i < pages; ++i)
        frames.append(QString::number(frameAfter(keyboard, kPageUp, screen, list), 'f', 2));
    const qint64 peak = peakKib(pid);

    viewer.terminate();
    viewer.waitForFinished();
    std::printf("first_frame_ms=%.1f quiet_ms=%.0f cpu_s=%.2f peak_loaded_kib=%lld peak_kib=%lld page_ms=%s\n", firstFrameMs,
                quietMs, cpu, static_cast<long long>(peakLoaded), static_cast<long long>(peak), qPrintable(frames.join(',')));
    return 0;
}
