#include "TellwickHistory/HistoryDelegate.h"
#include "paint/Fonts.h"
#include "platform/QtMessages.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::quietQtNoise();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TellwickHistory"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tellwick"));
    QApplication::setDesktopFileName(QStringLiteral("tellwick-history"));
    QApplication::setQuitOnLastWindowClosed(true);
    paint::loadFonts();

    history::HistoryDelegate delegate(QApplication::arguments());
    delegate.launch();
    return app.exec();
}
