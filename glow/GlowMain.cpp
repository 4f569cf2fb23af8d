#include "glow/GlowMain.h"

#include "glow/Delegate.h"

#include "paint/Fonts.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

namespace glow {

namespace {

// On a Wayland session the overlay runs through XWayland: Wayland gives
// ordinary clients no way to float a click-through window above others.
// False when it cannot: a Wayland session without XWayland.
bool preferX11OnWayland()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace

int runGlow(int argc, char** argv)
{
    // A floor server that hangs up mid-reply must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    const QString socketPath = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (socketPath.isEmpty() && !qEnvironmentVariableIsSet("TW_GLOW_PREVIEW_STATE"))
        std::fputs("tellwick-glow: no floor socket path given (argv[1]); overlay sits idle\n", stderr);

    if (!preferX11OnWayland()) {
        std::fputs("tellwick-glow: this Wayland session has no XWayland (DISPLAY is not set); "
                   "the overlay needs it to float above other windows\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TellwickGlow"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tellwick"));
    QApplication::setDesktopFileName(QStringLiteral("tellwick-glow"));
    // The overlay has no window to close; it ends from its menu or outside.
    QApplication::setQuitOnLastWindowClosed(false);
    paint::loadFonts();

    glow::Delegate delegate(socketPath, QApplication::applicationDirPath());
    delegate.applicationDidFinishLaunching();
    return app.exec();
}

} // namespace glow
