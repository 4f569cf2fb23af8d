#pragma once

#include "Tellwick/core/CommandTimeouts.h"
#include "Tellwick/voice/AutostartEntry.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class DesktopServices;
}

namespace tellwick {

// Everything the console model takes from its surroundings, gathered once so
// that tests can give it a scratch home, a fixed clock and recording services.
struct AppContext {
    // The user's home folder.
    QString home;
    // The resources folder; empty when there is none.
    QString resources;
    // This build's short version.
    QString version;
    // TW_TOKENS_URL, when the environment has it.
    std::optional<QString> tokensUrl;
    std::function<QDateTime()> now;
    // The click of a user action.
    std::function<void()> playClick;
    // Not owned; must outlive the model.
    platform::DesktopServices* desktop = nullptr;
    // Whether the desktop has an application that installs a downloaded
    // package. Called on worker threads; may take a few seconds.
    std::function<bool()> desktopInstallsPackages;
    CommandTimeouts timeouts;
    // The voice stack's entry in the desktop's autostart.
    AutostartEntry autostart;

    // The context of the running console.
    static AppContext fromProcess(platform::DesktopServices* desktop);
};

} // namespace tellwick
