#pragma once

#include <QString>

#include <chrono>
#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_stream;

namespace voicestack {

// One connection to the sound server, driven on the calling thread. Every
// wait is bounded: the loop runs in short steps against a deadline, so a
// sound server that is gone, hung or stopped turns into an answer in bounded
// time, never a thread stuck in the sound library.
class PulseConnection {
public:
    enum class Status { Ready, NotRunning, NoAnswer };

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    static constexpr std::chrono::milliseconds kConnectTimeout { 2000 };

    // Connects to the server the environment names (PULSE_SERVER) or the
    // user's own, never starting one.
    Status connect(const char* clientName, std::chrono::milliseconds timeout = kConnectTimeout);

    // Runs the loop until `done` holds or the time is up; true when it holds.
    // The loop wakes at least every `tick` to ask.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                  std::chrono::milliseconds tick = std::chrono::milliseconds(5));

    // Waits for an operation the caller started, until `done` holds, the
    // operation has run its course, the server has gone or the time is up;
    // true when `done` holds. Then the operation is cancelled and released:
    // its callback holds a pointer to the caller's locals, so it must never
    // outlive this call. A null operation (the request could not be sent)
    // gives false at once.
    bool await(pa_operation* operation, const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Waits for a stream the caller connected to become ready.
    enum class StreamStart { Ready, Failed, NoAnswer };
    StreamStart awaitStream(pa_stream* stream);

    // Runs whatever is pending, waiting at most `wait` for something to come.
    void step(std::chrono::milliseconds wait);

    // False once the server has gone away.
    bool alive() const;

    pa_context* context() const { return m_context; }

private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace voicestack
