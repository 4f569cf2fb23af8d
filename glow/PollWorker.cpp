#include "glow/PollWorker.h"

#include "glow/FloorSocket.h"
#include "glow/Poller.h"
#include "glow/StatusReply.h"

namespace glow {

namespace {

// The preview state word, or nothing when preview mode is off.
std::optional<QString> previewWord()
{
    const QString word = qEnvironmentVariable("TW_GLOW_PREVIEW_STATE").toLower();
    if (word.isEmpty())
        return std::nullopt;
    return word;
}

} // namespace

PollWorker::PollWorker(QString socketPath, QString livePath, Poller* target)
    : m_socketPath(std::move(socketPath))
    , m_livePath(std::move(livePath))
    , m_target(target)
    , m_sentLabel(target->holderLabel())
{
}

void PollWorker::start()
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(Poller::kTickMs);
    connect(m_timer, &QTimer::timeout, this, &PollWorker::tick);
    QTimer::singleShot(Poller::kFirstTickMs, Qt::PreciseTimer, this, [this] {
        if (!m_timer)
            return;
        m_timer->start();
        tick();
    });
}

void PollWorker::stop()
{
    delete m_timer;
    m_timer = nullptr;
}

PollWorker::Outcome PollWorker::decide(qint64 tickNumber, VState current, const QString& currentLabel,
                                       const QString& socketPath, const QString& livePath)
{
    if (const std::optional<QString> word = previewWord()) {
        Outcome preview;
        if (*word == QLatin1StringView("listening"))
            preview.state = VState::listening;
        else if (*word == QLatin1StringView("talking"))
            preview.state = VState::talking;
        preview.live = readLiveTranscriptFile(livePath);
        return preview;
    }

    Outcome outcome;
    if (tickNumber % 2 != 0) {
        const FloorReading reading = interpretStatusReply(
            floorRequest(socketPath, QString::fromLatin1(FloorSocket::kStatusRequest), FloorSocket::kStatusTimeoutMs));
        outcome.state = reading.state;
        outcome.label = reading.label.value_or(currentLabel);
        if (reading.state == VState::listening)
            outcome.live = readLiveTranscriptFile(livePath);
        return outcome;
    }
    outcome.state = current;
    outcome.label = currentLabel;
    if (current == VState::listening)
        outcome.live = readLiveTranscriptFile(livePath);
    return outcome;
}

void PollWorker::tick()
{
    ++m_tickCount;
    const Outcome outcome = decide(m_tickCount, m_sentState, m_sentLabel, m_socketPath, m_livePath);

    const bool labelChanges = outcome.label && *outcome.label != m_sentLabel;
    if (outcome.state == m_sentState && !labelChanges && outcome.live == m_sentLive) {
        ++m_ticksDone;
        return; // nothing to tell: the main thread stays asleep
    }
    m_sentState = outcome.state;
    if (labelChanges)
        m_sentLabel = *outcome.label;
    m_sentLive = outcome.live;

    Poller* target = m_target;
    QMetaObject::invokeMethod(
        target, [target, outcome] { target->publish(outcome.state, outcome.label, outcome.live); },
        Qt::QueuedConnection);
    // Counted only now: whoever sees the count finds the news already queued.
    ++m_ticksDone;
}

} // namespace glow
