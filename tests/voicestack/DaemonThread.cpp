#include "DaemonThread.h"

#include "RecordingVoice.h"

namespace testing {

using namespace voicestack;

DaemonThread::DaemonThread(std::unique_ptr<Voice> voice, FloorDaemonOptions options, MicProbe micProbe, ListenParts listen)
{
    m_thread.setObjectName(QStringLiteral("daemon"));
    m_thread.start();
    // The daemon is made, started and destroyed on its own thread, where its
    // sockets and timers live.
    auto sink = [this](const FinishedUtterance& utterance) {
        const std::lock_guard lock(m_mutex);
        m_history.append(utterance);
    };
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    QMetaObject::invokeMethod(m_context, [&] {
        m_daemon = new FloorDaemon(std::move(voice), sink, std::move(micProbe), options);
        m_daemon->setListening(std::move(listen));
        QObject::connect(m_daemon, &FloorDaemon::requestReceived, m_daemon, [this](const FloorProtocol::Request& request) {
            const std::lock_guard lock(m_mutex);
            m_arrivals.append({ request, steadyMs() });
        }, Qt::DirectConnection);
        QString error;
        m_listening = m_daemon->start(&error) == FloorServer::Listen::Ok;
        if (!m_listening)
            qWarning("daemon: %s", qPrintable(error));
    }, Qt::BlockingQueuedConnection);
}

DaemonThread::~DaemonThread()
{
    QMetaObject::invokeMethod(m_context, [this] { delete m_daemon; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

FloorSnapshot DaemonThread::snapshot()
{
    FloorSnapshot snapshot;
    QMetaObject::invokeMethod(m_context, [&] { snapshot = m_daemon->snapshot(); }, Qt::BlockingQueuedConnection);
    return snapshot;
}

void DaemonThread::run(const std::function<void()>& job)
{
    QMetaObject::invokeMethod(m_context, job, Qt::BlockingQueuedConnection);
}

QList<DaemonThread::Arrival> DaemonThread::arrivals() const
{
    const std::lock_guard lock(m_mutex);
    return m_arrivals;
}

QList<FinishedUtterance> DaemonThread::history() const
{
    const std::lock_guard lock(m_mutex);
    return m_history;
}

} // namespace testing
