#pragma once

#include "voicestack/floor/MicCheck.h"

#include <QString>

#include <functional>

namespace voicestack {

// How a dictation ended, as the daemon needs to know it.
struct HeardWords {
    enum class End {
        Said,    // the user said something: `text` goes to the agent
        Nothing, // cleared, or nothing was said or understood
        Failed,  // the microphone or the recognizer failed; `error` says how
    };
    End end = End::Failed;
    QString text;
    QString error;
};

// What the daemon listens with: a barge starts a dictation, the overlay's
// control files end it, and the words come back on the daemon's thread. The
// floor library only knows this face of it; the daemon's main() brings the
// microphone and the recognizer behind it.
class Listening {
public:
    using Done = std::function<void(const HeardWords&)>;

    struct Readiness {
        QString engine;  // "PocketSphinx", or the configured program
        bool ready = false;
        QString detail;  // why not, or what was passed over
    };

    virtual ~Listening() = default;

    // An agent has begun to speak, so a barge may follow: whatever
    // listening needs loaded (a model) is loaded now, in the background.
    virtual void prepare() = 0;
    // Starts a dictation; `done` is called once, on the caller's thread,
    // when it ends. False when one is still running.
    virtual bool start(Done done) = 0;
    // Any time during a dictation: send what was said, or throw it away.
    virtual void stop() = 0;
    virtual void clear() = 0;
    // Found without listening: cheap enough for the main thread.
    virtual Readiness readiness() const = 0;
};

// The user's words for an agent, as the daemon hands them on.
struct UserReply {
    QString agentId;        // empty when no agent has spoken yet
    QString text;
    bool interrupted = false; // the user cut the agent's spoken answer short
    QString replyTo;        // the utterance the user answered; may be empty
};

struct ReplyDelivery {
    bool ok = false;
    QString error; // one sentence, when not ok
};

// Where the daemon hands the user's words: to the agent's inbox and the
// history. `delivered` is called once, on the daemon's thread, when they are
// where the agent's hook finds them.
using ReplySink = std::function<void(const UserReply&, std::function<void(const ReplyDelivery&)> delivered)>;

// What the daemon listens with, all optional: without them a barge only
// silences the agents until the overlay ends it, and floorcheck only holds
// the floor.
struct ListenParts {
    Listening* listening = nullptr; // outlives the daemon
    ReplySink replies;
    // Records a moment from the microphone and says whether sound came;
    // runs on a worker thread.
    MicProbe liveProbe;
    // Told when an agent's voice starts and stops playing, for a watch that
    // lets the user barge in by speaking (FloorDaemon::userSpoke()).
    std::function<void(bool playing)> voicePlaying;
    // What `check` says of barge by voice: empty when it is not asked for,
    // "on", or why it is off.
    QString spokenBarge;
};

} // namespace voicestack
