#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace tellwick {

class UserFiles;

// How the voice stack's supervisor was launched. The console never watches it
// again: it keeps running after the console quits.
struct SupervisorLaunch {
    QString program;
    QStringList arguments;
    // The process id; absent when starting failed.
    std::optional<qint64> pid;
};

namespace SupervisorLauncher {

// The shell entry point when it is executable, else the python entry point
// with TELLWICK_ENGINE and TELLWICK_SKILL set; nothing without resources or
// entry points.
std::optional<SupervisorLaunch> launch(const UserFiles& files);

// The python entry point's environment: ours, with the two variables naming
// the resources' engine and skill folders.
QProcessEnvironment pythonEnvironment(const UserFiles& files, QProcessEnvironment base);

} // namespace SupervisorLauncher

} // namespace tellwick
