#pragma once

#include <QByteArray>
#include <QString>

namespace glow {

// The voice stack's folder in the user's home, ~/.quillet-tts: the live
// transcript is read from it and the control files are written into it.
namespace TtsFolder {

// The folder's path. When it is missing it is created, with its parents,
// readable by the user only (an existing one others could write into is
// tightened); a failure leaves the path to be used anyway.
QString resolve();

// Writes one control file (name and content as the voice stack expects them)
// whole and atomically into the folder, replacing an earlier one (a link put
// in its place is replaced, not followed). On failure the voice stack does not
// hear the request; the first failure is said on standard error.
void writeControlFile(const QString& name, const QByteArray& content);

} // namespace TtsFolder

} // namespace glow
