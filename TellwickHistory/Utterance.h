#pragma once

#include <QString>
#include <QStringList>

namespace history {

// One spoken answer of an agent, as the voice stack recorded it.
struct Utterance {
    QString id;
    // Seconds since 1970-01-01 UTC.
    double ts = 0;
    QString agentId;
    QString label;
    QString workingOn;
    QString session;
    QString text;
    // Absolute paths of the recorded clips, in order.
    QStringList clips;
    // Listed in the heard file.
    bool heard = false;

    // The local wall-clock time of ts, "HH:mm:ss".
    QString time() const;

    bool operator==(const Utterance&) const = default;
};

} // namespace history
