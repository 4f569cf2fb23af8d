#pragma once

#include "voicestack/floor/FloorEvents.h"
#include "voicestack/floor/FloorTypes.h"
#include "voicestack/floor/Presence.h"

#include <QList>

#include <deque>
#include <functional>
#include <optional>

namespace voicestack {

// The shared floor: one speaker at a time, the others waiting in the order
// they asked. It holds no sockets, threads or timers: the daemon feeds it
// what happens and carries out what it decides (FloorEvents), and tests
// drive it with a clock of their own.
//
// Hush stops the speaker at once and ends its request as hushed, so that
// the agent behind it is told at once instead of waiting unseen; requests
// that arrive while hushed wait until resume (or their own wait limit).
// Barge stops the speaker as interrupted; nobody speaks until the barge
// ends (endBarge(), or by itself after kBargeMs).
class Floor {
public:
    using Clock = std::function<qint64()>; // monotonic milliseconds
    static constexpr qint64 kBargeMs = 30 * 1000;

    Floor(FloorEvents& events, Clock clock);

    // Queues a request and returns its ticket; it may be granted at once.
    quint64 ask(const FloorRequest& request);
    // The ticket the next ask() will hand out, for a caller that must file
    // its own record before the floor calls back from inside ask().
    quint64 peekNextTicket() const { return m_nextTicket; }
    // The asker went away: a waiting request leaves the queue, the speaker
    // is stopped.
    void withdraw(quint64 ticket);
    // The request that had the floor has stopped speaking or holding; how
    // is Finished or Failed, unless the floor stopped it for a reason of its
    // own, which then wins.
    void done(quint64 ticket, FloorEnd how);

    void hush();
    void resume();
    // True when this started a barge (false when one was already running).
    // `agent` is whom the user talks to: empty for the agent speaking now.
    // The barge ends by itself after `limitMs`, whatever happens.
    bool barge(const QString& agent = {}, qint64 limitMs = kBargeMs);
    void endBarge();

    // Ends the waits and the barge whose time has come.
    void expire();
    // The next moment expire() has something to do, if any.
    std::optional<qint64> nextDeadline() const;

    FloorState state() const;
    bool hushed() const { return m_hushed; }
    int waiting() const { return int(m_queue.size()); }
    // The agent that has the floor, or during a barge the agent the user
    // talks over (empty when there is none).
    QString holderId() const;
    std::optional<quint64> holderTicket() const;
    const FloorRequest* request(quint64 ticket) const;
    QList<PresentAgent> present();

private:
    struct Ticket {
        quint64 id = 0;
        FloorRequest request;
        qint64 deadlineMs = 0; // 0: none
    };
    struct Holder {
        Ticket ticket;
        std::optional<FloorEnd> stoppedFor;
    };

    void stopHolder(FloorEnd reason);
    void grantNext();
    void touch(const FloorRequest& request);

    FloorEvents& m_events;
    Clock m_clock;
    Presence m_presence;
    std::deque<Ticket> m_queue;
    std::optional<Holder> m_holder;
    bool m_hushed = false;
    std::optional<qint64> m_bargeEndsMs;
    QString m_bargedAgent;
    quint64 m_nextTicket = 1;
};

} // namespace voicestack
