#include "Tellwick/core/AppContext.h"

#include "Tellwick/spend/TickPlayer.h"
#include "platform/AppBundle.h"
#include "platform/PackageInstaller.h"
#include "platform/UserHome.h"

namespace tellwick {

AppContext AppContext::fromProcess(platform::DesktopServices* desktop)
{
    AppContext context;
    context.home = platform::homeDir();
    context.resources = platform::resourcesDir();
    context.version = platform::shortVersion();
    if (qEnvironmentVariableIsSet("TW_TOKENS_URL"))
        context.tokensUrl = qEnvironmentVariable("TW_TOKENS_URL");
    context.now = [] { return QDateTime::currentDateTime(); };
    context.playClick = [] { TickPlayer::shared().playClick(); };
    context.desktop = desktop;
    context.desktopInstallsPackages = [] { return platform::PackageInstaller().installer().has_value(); };
    context.autostart = AutostartEntry::fromEnvironment(context.home, QProcessEnvironment::systemEnvironment());
    return context;
}

} // namespace tellwick
