#pragma once

#include <QString>
#include <QStringList>

namespace testing {

// A room of the test's own in the sound server, for the echo canceller.
// The speakers are a null sink whose sound reaches the room (another null
// sink) through a loopback 30 ms later, as a loudspeaker's sound reaches a
// microphone through the air and the sound card's buffers; the room's
// monitor is the microphone. The canceller plays on the speakers and
// listens to the microphone, which the server allows only for a source that
// is not the monitor of the canceller's own output; the user speaks into the
// room. The mouth is where a user's words are played when the test must
// know exactly when they sounded: it sends them both into the room and into
// a sink of its own (mouthMonitor()) that hears nothing else.
//
// Names end in the process id, so rooms of runs side by side do not meet.
// Everything is unloaded when the room goes; an empty speakers() means no
// sound server answered.
class VirtualRoom {
public:
    static constexpr int kEchoDelayMs = 30;

    VirtualRoom();
    ~VirtualRoom();
    VirtualRoom(const VirtualRoom&) = delete;
    VirtualRoom& operator=(const VirtualRoom&) = delete;

    bool ready() const { return !m_speakers.isEmpty(); }
    QString speakers() const { return m_speakers; }
    QString room() const { return m_room; }
    QString microphone() const { return m_room + QStringLiteral(".monitor"); }
    QString mouth() const { return m_mouth; }
    // The sink whose monitor records the user's words alone.
    QString mouthAlone() const { return m_mouthAlone; }

private:
    bool load(const QStringList& arguments);

    QStringList m_modules;
    QString m_speakers;
    QString m_room;
    QString m_mouth;
    QString m_mouthAlone;
};

} // namespace testing
