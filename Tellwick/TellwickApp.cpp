#include "Tellwick/core/AppContext.h"
#include "Tellwick/core/AppModel.h"
#include "platform/SystemDesktop.h"
#include "platform/WindowVisibility.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellwick"));
    QApplication::setApplicationVersion(QStringLiteral(TELLWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tellwick"));

    platform::SystemDesktop desktop;
    tellwick::AppModel model(tellwick::AppContext::fromProcess(&desktop));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tellwick"));
    window.setMinimumSize(900, 660);
    window.resize(1320, 860);
    window.show();

    platform::WindowVisibility visibility(window.windowHandle());
    QObject::connect(&visibility, &platform::WindowVisibility::visibilityChanged, &model,
                     &tellwick::AppModel::windowVisibilityChanged);
    QTimer::singleShot(0, &model, &tellwick::AppModel::start);
    return app.exec();
}
