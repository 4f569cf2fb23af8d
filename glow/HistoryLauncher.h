#pragma once

#include <QString>

namespace glow {

// Opens the history viewer from the overlay's menu: the "TellwickHistory"
// beside the overlay's own executable, unless one is already running.
class HistoryLauncher {
public:
    // The folder the viewer is looked for in.
    explicit HistoryLauncher(QString folder);

    // True when a viewer process of this user runs already.
    static bool viewerRunning();

    // Starts the viewer, detached, unless one runs or it is not there.
    // Returns whether it started one.
    bool open() const;

    QString viewerPath() const { return m_folder + QStringLiteral("/TellwickHistory"); }

private:
    QString m_folder;
};

} // namespace glow
