#pragma once

#include <QByteArray>
#include <QString>

namespace glow {

// The voice stack's folder in the user's home, ~/.quillet-tts: the live
// transcript is read from it and the control files are written into it.
namespace TtsFolder {

// The folder's path. When it is missing it is created, with its parents,
// readable by the user only; a failure leaves the path to be used anyway.
QString resolve();

// Writes one control file (name and content as the voice stack expects them)
// whole and atomically into the folder, replacing an earlier one. Failures
// are ignored: the voice stack just does not hear the request.
void writeControlFile(const QString& name, const QByteArray& content);

} // namespace TtsFolder

} // namespace glow
