#include "TellwickHistory/HistoryApp.h"
#include "paint/Fonts.h"
#include "platform/QtMessages.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::quietQtNoise();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TellwickHistory"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tellwick"));
    QApplication::setDesktopFileName(QStringLiteral("dev.tellwick.TellwickHistory"));
    QApplication::setQuitOnLastWindowClosed(true);
    paint::loadFonts();

    history::HistoryApp viewer(QApplication::arguments());
    viewer.start();
    return app.exec();
}
