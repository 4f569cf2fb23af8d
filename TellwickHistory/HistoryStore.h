#pragma once

#include "TellwickHistory/HeardIds.h"
#include "TellwickHistory/HistoryIndex.h"
#include "TellwickHistory/HistoryPaths.h"
#include "TellwickHistory/Utterance.h"

#include <QByteArray>
#include <QList>

namespace history {

// Reads the voice stack's history and heard files. Nothing is written, and
// every failure is silent: an unreadable heard file means nothing was heard,
// an unreadable or non-UTF-8 history means an empty one, a bad line is
// skipped while the lines around it still load. Only regular files are read,
// and opening one never waits, so a FIFO or a device at either path reads as
// a missing file instead of holding the window up.
namespace HistoryStore {

// The heard file lists ids of about forty bytes: 16 MiB holds the ids of a
// history of several hundred thousand utterances. A larger file counts as
// unreadable.
constexpr qint64 kMaxHeardBytes = qint64(16) << 20;

// A history larger than this is read from its first whole line within this
// distance of its end. The newest utterances are what the viewer is opened
// for, so a runaway file still shows them instead of nothing; a gibibyte of
// lines is millions of utterances and takes a few gigabytes once parsed,
// which is as much as the viewer should ever hold.
constexpr qint64 kMaxHistoryBytes = qint64(1) << 30;

HeardIds loadHeard(const HistoryPaths& paths);
HeardIds parseHeard(QByteArrayView json);

// Every utterance, newest first; equal times keep their order in the file. A
// UTF-8 byte-order mark at the start of the file is skipped. The index keeps
// the file open to read the utterances back from it.
HistoryIndex index(const HistoryPaths& paths, qint64 maxBytes = kMaxHistoryBytes);
HistoryIndex indexBytes(QByteArray jsonLines, const HeardIds& heard);

// The same, every utterance read whole at once.
QList<Utterance> load(const HistoryPaths& paths, qint64 maxBytes = kMaxHistoryBytes);
QList<Utterance> parseHistory(QByteArrayView jsonLines, const HeardIds& heard);
QList<Utterance> utterancesOf(const HistoryIndex& index);

// One line of the history file; absent when it is not an object with a string
// "id". Texts that are only shown (text, label, working_on, session) are kept
// clipped to ShownText::kMaxLength.
std::optional<Utterance> parseLine(QByteArrayView line, const HeardIds& heard);

} // namespace HistoryStore

} // namespace history
