#include "Tellwick/core/AppContext.h"
#include "Tellwick/core/AppModel.h"
#include "Tellwick/screens/ConsoleWindow.h"
#include "paint/Fonts.h"
#include "platform/SystemDesktop.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellwick"));
    QApplication::setApplicationVersion(QStringLiteral(TELLWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tellwick"));
    paint::loadFonts();

    platform::SystemDesktop desktop;
    tellwick::AppModel model(tellwick::AppContext::fromProcess(&desktop));
    tellwick::ConsoleWindow window(model);
    window.show();
    return app.exec();
}
