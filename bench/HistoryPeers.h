#pragma once

#include "TellwickHistory/Utterance.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// Other ways a competent engineer would read the history, in the same process:
// read the file whole, parse each line with a general JSON library, build the
// same utterances, newest first. Grouping is left to the viewer's own code,
// so that only reading and parsing differ.
struct HistoryPeer {
    const char* name;
    std::function<QList<history::Utterance>(const QString& path)> load;
};

// Qt's JSON reader, always; RapidJSON and simdjson when the build found them.
std::vector<HistoryPeer> historyPeers();
