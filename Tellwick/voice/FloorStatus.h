#pragma once

#include <QString>
#include <QStringList>

namespace tellwick {

// What one run of the tool's `status` verb says about the floor.
struct FloorStatus {
    bool online = false;
    QString floorLine;
    QStringList present;
    bool hushed = false;

    bool operator==(const FloorStatus&) const = default;
};

namespace FloorTexts {
inline const QString starting = QStringLiteral("Starting the voice…");
inline const QString free = QStringLiteral("Voice is live. The floor is free.");
inline const QString live = QStringLiteral("Voice is live.");
inline const QString someone = QStringLiteral("An agent is speaking now.");
inline const QString stackStarting = QStringLiteral("The voice stack is starting…");
inline const QString sample = QStringLiteral("This is your agents' voice, running locally on your own machine.");
QString speaking(const QString& name);
} // namespace FloorTexts

// Reads the output of `status`: any output means online; the last "floor:"
// line names the holder or says the floor is free, the last "present:" line
// lists the agents, any line with "hushed" sets hushed.
FloorStatus parseStatus(const QString& output);

// The summary after "voice history:" on the last line that has one, trimmed
// of spaces and tabs; empty when no line has one.
QString parseHistorySummary(const QString& output);

} // namespace tellwick
