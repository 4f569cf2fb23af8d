#include "glow/GlowMain.h"

#include "glow/GlowApp.h"

#include "paint/Fonts.h"
#include "platform/QtMessages.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <vector>

namespace glow {

namespace {

// On a Wayland session the overlay runs through XWayland: Wayland gives
// ordinary clients no way to float a click-through window above others.
// Says whether the overlay must be on X11 (a Wayland session, or Qt asked
// for Wayland); other platforms asked for (xcb, offscreen) are kept.
bool waylandSession()
{
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    if (!asked.isEmpty())
        return asked.startsWith("wayland");
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int runGlow(int argc, char** argv)
{
    // A floor server that hangs up mid-reply must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    const QString socketPath = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (socketPath.isEmpty() && !qEnvironmentVariableIsSet("TW_GLOW_PREVIEW_STATE"))
        std::fputs("tellwick-glow: no floor socket path given (argv[1]); overlay sits idle\n", stderr);

    // X11 is asked for on the command line, not through the environment,
    // so that programs started from the overlay (the history viewer) still
    // open on Wayland.
    std::vector<char*> arguments(argv, argv + argc);
    static char platformOption[] = "-platform";
    static char x11Platform[] = "xcb";
    if (waylandSession()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fputs("tellwick-glow: this Wayland session has no XWayland (DISPLAY is not set); "
                       "the overlay needs it to float above other windows\n",
                       stderr);
            return 1;
        }
        arguments.push_back(platformOption);
        arguments.push_back(x11Platform);
    }
    int qtArgc = int(arguments.size());
    arguments.push_back(nullptr);
    platform::quietQtNoise();
    QApplication app(qtArgc, arguments.data());
    QApplication::setApplicationName(QStringLiteral("TellwickGlow"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tellwick"));
    QApplication::setDesktopFileName(QStringLiteral("tellwick-glow"));
    // The overlay has no window to close; it ends from its menu or outside.
    QApplication::setQuitOnLastWindowClosed(false);
    paint::loadFonts();

    glow::GlowApp overlay(socketPath, QApplication::applicationDirPath());
    overlay.start();
    return app.exec();
}

} // namespace glow
