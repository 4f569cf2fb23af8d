#include "voicestack/speech/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

namespace voicestack {

PulseConnection::PulseConnection()
    : m_loop(pa_mainloop_new())
{
}

PulseConnection::~PulseConnection()
{
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
}

PulseConnection::Status PulseConnection::connect(const char* clientName, std::chrono::milliseconds timeout)
{
    if (!m_loop)
        return Status::NotRunning;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), clientName);
    if (!m_context)
        return Status::NotRunning;
    // A refused or missing socket fails here or in the first steps; a server
    // that accepts but never answers is caught by the deadline.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Status::NotRunning;
    bool failed = false;
    const bool settled = runUntil(
        [&] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            failed = !PA_CONTEXT_IS_GOOD(state);
            return failed || state == PA_CONTEXT_READY;
        },
        timeout);
    if (!settled)
        return Status::NoAnswer;
    return failed ? Status::NotRunning : Status::Ready;
}

PulseConnection::StreamStart PulseConnection::awaitStream(pa_stream* stream)
{
    bool failed = false;
    const bool settled = runUntil(
        [&] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            failed = !PA_STREAM_IS_GOOD(state) || !alive();
            return failed || state == PA_STREAM_READY;
        },
        kConnectTimeout);
    if (!settled)
        return StreamStart::NoAnswer;
    return failed ? StreamStart::Failed : StreamStart::Ready;
}

void PulseConnection::step(std::chrono::milliseconds wait)
{
    if (pa_mainloop_prepare(m_loop, int(std::chrono::microseconds(wait).count())) < 0)
        return;
    if (pa_mainloop_poll(m_loop) < 0)
        return;
    pa_mainloop_dispatch(m_loop);
}

bool PulseConnection::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                               std::chrono::milliseconds tick)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return done();
        step(std::min(left, tick));
    }
}

bool PulseConnection::await(pa_operation* operation, const std::function<bool()>& done,
                            std::chrono::milliseconds timeout)
{
    if (!operation)
        return false;
    runUntil([&] { return done() || pa_operation_get_state(operation) != PA_OPERATION_RUNNING || !alive(); }, timeout);
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done();
}

bool PulseConnection::alive() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

} // namespace voicestack
