#pragma once

#include "TellwickHistory/Utterance.h"

#include <QList>

namespace history {

// The utterances of one agent: keyed by its label, or by its agent id when
// the label is empty (which is also the section's heading).
struct AgentGroup {
    QString id;
    QList<Utterance> items;

    int unheard() const;

    // Groups in the order of their newest utterance, each newest first, from
    // a list that is newest first.
    static QList<AgentGroup> group(const QList<Utterance>& items);
};

} // namespace history
