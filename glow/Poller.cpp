#include "glow/Poller.h"

#include "glow/FloorSocket.h"
#include "glow/PollWorker.h"
#include "glow/TtsFolder.h"

#include "platform/MainThread.h"

#include <QDir>

namespace glow {

QString Poller::defaultLivePath()
{
    const QString override = qEnvironmentVariable("TELLWICK_LIVE_FILE");
    if (!override.isEmpty())
        return QDir::current().absoluteFilePath(override);
    return QDir(TtsFolder::resolve()).filePath(QStringLiteral("live_transcript.json"));
}

Poller::Poller(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_livePath(defaultLivePath())
{
    qRegisterMetaType<glow::VState>();
    m_thread.setObjectName(QStringLiteral("tellwick.glow.poll"));
    m_worker = new PollWorker(m_socketPath, m_livePath, this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, m_worker, &PollWorker::start);
    m_thread.start(QThread::LowPriority);
}

Poller::~Poller()
{
    // Stop the timer on its own thread, then the thread; a tick that is
    // waiting on the socket finishes first (at most a time-out).
    QMetaObject::invokeMethod(m_worker, &PollWorker::stop, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

qint64 Poller::ticksDone() const
{
    return m_worker->ticksDone();
}

LiveTranscript Poller::readLiveTranscript() const
{
    return readLiveTranscriptFile(m_livePath);
}

void Poller::sendBarge()
{
    const QString socketPath = m_socketPath;
    platform::startOnWorker([socketPath] {
        (void)floorRequest(socketPath, QString::fromLatin1(FloorSocket::kBargeRequest), FloorSocket::kBargeTimeoutMs);
    });
}

void Poller::writeControlFile(const QString& name, const QByteArray& content)
{
    TtsFolder::writeControlFile(name, content);
}

void Poller::publish(VState state, const std::optional<QString>& label, const LiveTranscript& live)
{
    if (state != m_state) {
        m_state = state;
        emit stateChanged(m_state);
    }
    if (label && *label != m_holderLabel) {
        m_holderLabel = *label;
        emit holderLabelChanged(m_holderLabel);
    }
    if (!(live == m_live)) {
        m_live = live;
        emit liveChanged(m_live);
    }
}

} // namespace glow
