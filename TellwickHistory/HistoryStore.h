#pragma once

#include "TellwickHistory/HistoryPaths.h"
#include "TellwickHistory/Utterance.h"

#include <QByteArray>
#include <QList>
#include <QSet>

namespace history {

// Reads the voice stack's history and heard files. Nothing is written, and
// every failure is silent: an unreadable heard file means nothing was heard,
// an unreadable or non-UTF-8 history means an empty one, a bad line is
// skipped while the lines around it still load.
namespace HistoryStore {

QSet<QString> loadHeard(const HistoryPaths& paths);
QSet<QString> parseHeard(const QByteArray& json);

// Every utterance, newest first; equal times keep their order in the file.
QList<Utterance> load(const HistoryPaths& paths);
QList<Utterance> parseHistory(const QByteArray& jsonLines, const QSet<QString>& heard);

// One line of the history file; absent when it is not an object with a string "id".
std::optional<Utterance> parseLine(QByteArrayView line, const QSet<QString>& heard);

} // namespace HistoryStore

} // namespace history
