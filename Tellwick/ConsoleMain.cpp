#include "Tellwick/ConsoleMain.h"

#include "Tellwick/core/AppContext.h"
#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "paint/Fonts.h"
#include "platform/SystemDesktop.h"

#include <QApplication>

namespace tellwick {

int runConsole(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellwick"));
    QApplication::setApplicationVersion(QStringLiteral(TELLWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tellwick"));
    paint::loadFonts();

    platform::SystemDesktop desktop;
    AppModel model(AppContext::fromProcess(&desktop));
    ConsoleWindow window(model);
    window.show();
    return app.exec();
}

} // namespace tellwick
