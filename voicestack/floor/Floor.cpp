#include "voicestack/floor/Floor.h"

#include <algorithm>

namespace voicestack {

Floor::Floor(FloorEvents& events, Clock clock)
    : m_events(events)
    , m_clock(std::move(clock))
{
}

void Floor::touch(const FloorRequest& request)
{
    // The floor check is the stack testing itself, not an agent.
    if (request.kind == FloorRequest::Kind::Say)
        m_presence.touch(request.agentId, request.label, m_clock());
}

quint64 Floor::ask(const FloorRequest& request)
{
    Ticket ticket { m_nextTicket++, request, 0 };
    if (request.waitLimitMs > 0)
        ticket.deadlineMs = m_clock() + request.waitLimitMs;
    touch(request);
    const int ahead = int(m_queue.size()) + (m_holder ? 1 : 0);
    const bool mustWait = ahead > 0 || m_hushed || m_bargeEndsMs;
    m_queue.push_back(ticket);
    if (mustWait)
        m_events.waiting(ticket.id, ahead);
    grantNext();
    return ticket.id;
}

void Floor::withdraw(quint64 ticket)
{
    if (m_holder && m_holder->ticket.id == ticket) {
        stopHolder(FloorEnd::Withdrawn);
        return;
    }
    const auto it = std::find_if(m_queue.begin(), m_queue.end(), [ticket](const Ticket& t) { return t.id == ticket; });
    if (it == m_queue.end())
        return;
    m_queue.erase(it);
    m_events.ended(ticket, FloorEnd::Withdrawn);
}

void Floor::done(quint64 ticket, FloorEnd how)
{
    if (!m_holder || m_holder->ticket.id != ticket)
        return;
    const FloorEnd end = m_holder->stoppedFor.value_or(how);
    touch(m_holder->ticket.request);
    m_holder.reset();
    m_events.ended(ticket, end);
    grantNext();
}

void Floor::stopHolder(FloorEnd reason)
{
    if (!m_holder || m_holder->stoppedFor)
        return;
    m_holder->stoppedFor = reason;
    m_events.stop(m_holder->ticket.id);
}

void Floor::hush()
{
    m_hushed = true;
    stopHolder(FloorEnd::Hushed);
}

void Floor::resume()
{
    m_hushed = false;
    grantNext();
}

bool Floor::barge(const QString& agent, qint64 limitMs)
{
    if (m_bargeEndsMs)
        return false;
    m_bargeEndsMs = m_clock() + limitMs;
    if (!agent.isEmpty())
        m_bargedAgent = agent;
    else
        m_bargedAgent = m_holder && !m_holder->stoppedFor ? m_holder->ticket.request.agentId : QString();
    stopHolder(FloorEnd::Interrupted);
    m_events.bargeChanged(true);
    return true;
}

void Floor::endBarge()
{
    if (!m_bargeEndsMs)
        return;
    m_bargeEndsMs.reset();
    m_bargedAgent.clear();
    m_events.bargeChanged(false);
    grantNext();
}

void Floor::expire()
{
    const qint64 now = m_clock();
    QList<quint64> late;
    for (const Ticket& ticket : m_queue) {
        if (ticket.deadlineMs > 0 && ticket.deadlineMs <= now)
            late.append(ticket.id);
    }
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&late](const Ticket& t) { return late.contains(t.id); }),
                  m_queue.end());
    for (quint64 ticket : late)
        m_events.ended(ticket, FloorEnd::TimedOut);
    if (m_bargeEndsMs && *m_bargeEndsMs <= now)
        endBarge();
}

std::optional<qint64> Floor::nextDeadline() const
{
    std::optional<qint64> next = m_bargeEndsMs;
    for (const Ticket& ticket : m_queue) {
        if (ticket.deadlineMs > 0 && (!next || ticket.deadlineMs < *next))
            next = ticket.deadlineMs;
    }
    return next;
}

void Floor::grantNext()
{
    if (m_holder || m_hushed || m_bargeEndsMs || m_queue.empty())
        return;
    m_holder = Holder { m_queue.front(), std::nullopt };
    m_queue.pop_front();
    touch(m_holder->ticket.request);
    m_events.granted(m_holder->ticket.id);
}

FloorState Floor::state() const
{
    if (m_bargeEndsMs)
        return FloorState::Barge;
    if (m_holder && !m_holder->stoppedFor)
        return FloorState::Held;
    if (m_hushed)
        return FloorState::Hushed;
    // A speaker that was told to stop is still heard for a few milliseconds.
    return m_holder ? FloorState::Held : FloorState::Free;
}

QString Floor::holderId() const
{
    if (m_bargeEndsMs)
        return m_bargedAgent;
    return m_holder ? m_holder->ticket.request.agentId : QString();
}

std::optional<quint64> Floor::holderTicket() const
{
    if (!m_holder)
        return std::nullopt;
    return m_holder->ticket.id;
}

const FloorRequest* Floor::request(quint64 ticket) const
{
    if (m_holder && m_holder->ticket.id == ticket)
        return &m_holder->ticket.request;
    for (const Ticket& t : m_queue) {
        if (t.id == ticket)
            return &t.request;
    }
    return nullptr;
}

QList<PresentAgent> Floor::present()
{
    // Agents that wait or speak are asking for the floor right now.
    if (m_holder)
        touch(m_holder->ticket.request);
    for (const Ticket& ticket : m_queue)
        touch(ticket.request);
    return m_presence.present(m_clock());
}

} // namespace voicestack
