#pragma once

#include "voicestack/floor/FloorDaemon.h"

#include <QThread>

#include <memory>
#include <mutex>

namespace testing {

// A floor daemon on a thread of its own inside the test, so that the test
// can block on its clients while the daemon answers them. What arrives and
// what the history is handed are written down for the test.
class DaemonThread {
public:
    struct Arrival {
        voicestack::FloorProtocol::Request request;
        qint64 atMs = 0; // steadyMs()
    };

    DaemonThread(std::unique_ptr<voicestack::Voice> voice, voicestack::FloorDaemonOptions options,
                 voicestack::MicProbe micProbe, voicestack::ListenParts listen = {});
    ~DaemonThread();

    bool listening() const { return m_listening; }
    voicestack::FloorSnapshot snapshot();
    // The daemon, for jobs run on its thread.
    voicestack::FloorDaemon* daemon() const { return m_daemon; }
    // Runs a job on the daemon's thread and waits for it.
    void run(const std::function<void()>& job);
    QList<Arrival> arrivals() const;
    QList<voicestack::FinishedUtterance> history() const;

private:
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread; runs the test's calls there
    voicestack::FloorDaemon* m_daemon = nullptr;
    bool m_listening = false;
    mutable std::mutex m_mutex;
    QList<Arrival> m_arrivals;
    QList<voicestack::FinishedUtterance> m_history;
};

} // namespace testing
