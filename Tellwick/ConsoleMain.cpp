#include "Tellwick/ConsoleMain.h"

#include "Tellwick/core/AppContext.h"
#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "paint/Fonts.h"
#include "platform/QtMessages.h"
#include "platform/SingleInstance.h"
#include "platform/SystemDesktop.h"

#include <QApplication>

namespace tellwick {

int runConsole(int argc, char** argv)
{
    platform::quietQtNoise();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellwick"));
    QApplication::setApplicationVersion(QStringLiteral(TELLWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("dev.tellwick.Tellwick"));
    paint::loadFonts();

    platform::SystemDesktop desktop;
    AppContext context = AppContext::fromProcess(&desktop);
    // A second start brings the first window forward instead of opening
    // another (and launching a second supervisor).
    platform::SingleInstance instance(QStringLiteral("Tellwick"), context.home);
    if (!instance.claim())
        return 0;
    AppModel model(std::move(context));
    ConsoleWindow window(model);
    QObject::connect(&instance, &platform::SingleInstance::showRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}

} // namespace tellwick
