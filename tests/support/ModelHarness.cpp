#include "support/ModelHarness.h"

#include <QTimer>

namespace testing {

ModelHarness::ModelHarness()
    : now(QDateTime(QDate(2025, 6, 3), QTime(9, 59, 59)))
{
    using namespace std::chrono_literals;
    timeouts.status = 2s;
    timeouts.historyShow = 2s;
    timeouts.hushOrResume = 2s;
    timeouts.say = 5s;
    timeouts.check = 3s;
    timeouts.floorcheck = 3s;
    timeouts.updateCheck = 3s;
    timeouts.updateFetch = 5s;
    // Nothing reaches a real meter unless a test asks for one.
    tokensUrl = QStringLiteral("http://127.0.0.1:9/");
}

tellwick::AppContext ModelHarness::context()
{
    tellwick::AppContext context;
    context.home = home.path();
    context.resources = withResources ? home.resources() : QString();
    context.version = version;
    context.tokensUrl = tokensUrl;
    context.now = [this] { return now; };
    context.playClick = [this] { ++clicks; };
    context.desktop = &desktop;
    context.desktopInstallsPackages = [installs = packageInstaller] { return installs; };
    context.timeouts = timeouts;
    // The desktop's autostart lives in the scratch home: its own ~/.config,
    // and xdg/ standing for /etc/xdg, empty until a test installs an entry.
    context.autostart = tellwick::AutostartEntry(home.file(QStringLiteral(".config")), { home.file(QStringLiteral("xdg")) });
    return context;
}

tellwick::AppModel& ModelHarness::model()
{
    if (!m_model) {
        m_model = std::make_unique<tellwick::AppModel>(context());
        QObject::connect(m_model.get(), &tellwick::AppModel::changed,
                         [this](tellwick::AppModel::Field field) { changes.append(field); });
    }
    return *m_model;
}

void ModelHarness::stepTimers()
{
    for (QTimer* timer : model().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->isActive() && !QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection))
            qFatal("a timer of the model could not be stepped");
    }
}

} // namespace testing
