#pragma once

#include <QByteArray>
#include <QString>

namespace glow {

// One snapshot of the live transcript file the voice stack keeps while the
// microphone listens.
struct LiveTranscript {
    bool active = false;
    QString phase = QStringLiteral("waiting");
    QString committed;
    QString partial;
    QString text;
    double rms = 0;
    double silenceProgress = 0;
    double elapsedS = 0;
    QString note;

    bool operator==(const LiveTranscript&) const = default;
};

// Every field at its default: what is shown when there is nothing to show.
inline LiveTranscript idleTranscript() { return {}; }

// A transcript file older than this many seconds is left unread.
constexpr double kTranscriptStaleSeconds = 20;

// The file is a few hundred bytes; anything far larger is not a transcript
// and is not read at all.
constexpr qint64 kMaxTranscriptBytes = 1 << 20;

// Decodes the file's bytes as it stood at nowSeconds (seconds since 1970).
// Anything unusable (not JSON, not an object, stale) gives idleTranscript();
// each key of the wrong type falls back to its field's default.
LiveTranscript decodeLiveTranscript(const QByteArray& bytes, double nowSeconds);

// Reads and decodes the file at path; idleTranscript() on any failure.
LiveTranscript readLiveTranscriptFile(const QString& path);

} // namespace glow
