#pragma once

#include <QString>
#include <QStringList>

namespace history::HistoryActions {

// The command that plays a file: the first installed of pw-play, paplay,
// ffplay, gst-play-1.0 and aplay, with the file as its last argument, after
// "--" where the player takes it. Empty when none is installed or the path is
// not absolute.
QStringList playerCommand(const QString& path);

// Plays a clip, detached, unless no file is there. Players outlive the viewer
// and play over one another; nothing stops them. True when a player started.
bool playClip(const QString& path);

// Hands the reply to the voice stack's reply script, detached.
void replyTo(const QString& agentId, const QString& entryId);

} // namespace history::HistoryActions
