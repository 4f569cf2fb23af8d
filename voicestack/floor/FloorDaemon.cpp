#include "voicestack/floor/FloorDaemon.h"

#include "voicestack/floor/BargeWatch.h"
#include "voicestack/floor/FloorConnection.h"
#include "voicestack/floor/SpokenText.h"
#include "voicestack/floor/UtteranceId.h"

#include <QDateTime>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace voicestack {

namespace {

using FloorProtocol::Op;
namespace Reason = FloorProtocol::Reason;

// Who the floor check is, for the status reply while it holds the floor.
const QString kCheckAgent = QStringLiteral("tellwick-floorcheck");
const QString kCheckLabel = QStringLiteral("Tellwick");

// How long the overlay keeps showing why listening failed before the floor
// is free again, unless the user closes it first.
constexpr int kShowFailureMs = 3000;

const QString kClearFile = QStringLiteral("listen_clear");

} // namespace

FloorDaemon::FloorDaemon(std::unique_ptr<Voice> voice, HistorySink history, MicProbe micProbe,
                         FloorDaemonOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_history(std::move(history))
    , m_micProbe(std::move(micProbe))
    , m_floor(*this, [this] { return now(); })
    , m_voice(std::move(voice))
{
    m_clock.start();
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_floor.expire();
        armDeadline();
    });
    m_hold.setSingleShot(true);
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &FloorDaemon::onHoldOver);
    connect(&m_server, &FloorServer::connected, this, &FloorDaemon::onConnected);
    // A microphone probe that hangs must not pile up threads.
    m_micPool.setMaxThreadCount(2);
    m_micPool.setExpiryTimeout(1000);
}

FloorDaemon::~FloorDaemon()
{
    m_server.close();
}

FloorServer::Listen FloorDaemon::start(QString* error)
{
    const FloorServer::Listen listening = m_server.listen(m_options.socketPath, error);
    if (listening != FloorServer::Listen::Ok)
        return listening;
    // A first probe at start, so that a check during a long sentence has
    // an answer without waiting for the sentence to end.
    m_voice.probe(this, [this](bool ok, const QString& why) { m_lastProbe = { ok, why }; });
    return listening;
}

FloorSnapshot FloorDaemon::snapshot()
{
    FloorSnapshot snapshot;
    snapshot.state = floorStateName(m_floor.state());
    snapshot.holder = m_floor.holderId();
    snapshot.registry = m_floor.present();
    snapshot.hushed = m_floor.hushed();
    snapshot.waiting = m_floor.waiting();
    return snapshot;
}

void FloorDaemon::onConnected(FloorConnection* connection)
{
    connect(connection, &FloorConnection::requestLine, this,
            [this, connection](const QByteArray& line) { onRequestLine(connection, line); });
}

void FloorDaemon::onRequestLine(FloorConnection* connection, const QByteArray& line)
{
    const FloorProtocol::Parsed parsed = FloorProtocol::parseRequest(line);
    if (!parsed.request) {
        connection->finish(FloorProtocol::errorReply(parsed.error, Reason::badRequest));
        return;
    }
    emit requestReceived(*parsed.request);
    handle(connection, *parsed.request);
    armDeadline();
}

void FloorDaemon::handle(FloorConnection* connection, const FloorProtocol::Request& request)
{
    switch (request.op) {
    case Op::Status:
        connection->finish(FloorProtocol::statusReply(snapshot()));
        return;
    case Op::Barge:
        barge(bargeTarget({}, {}), nullptr);
        connection->finish(FloorProtocol::okReply());
        return;
    case Op::Hush:
        m_floor.hush();
        connection->finish(FloorProtocol::okReply({ { QStringLiteral("hushed"), true } }));
        return;
    case Op::Resume:
        m_floor.resume();
        connection->finish(FloorProtocol::okReply({ { QStringLiteral("hushed"), false } }));
        return;
    case Op::Check:
        check(connection);
        return;
    case Op::Say:
    case Op::FloorCheck:
        ask(connection, request);
        return;
    case Op::Listen:
        listen(connection, request);
        return;
    }
}

void FloorDaemon::ask(FloorConnection* connection, const FloorProtocol::Request& request)
{
    Pending pending;
    pending.connection = connection;
    pending.request = request;
    pending.askedMs = now();
    FloorRequest floorRequest;
    if (request.op == Op::Say) {
        const SpokenText spoken = SpokenText::fit(request.text, m_options.maxSpokenChars);
        pending.text = spoken.text;
        if (spoken.wasCut)
            pending.cutTo = spoken.text.size();
        pending.utteranceId = UtteranceId::next();
        floorRequest = { FloorRequest::Kind::Say, request.agentId, request.label, 0 };
        if (request.waitSeconds)
            floorRequest.waitLimitMs = qint64(std::ceil(*request.waitSeconds * 1000));
    } else {
        floorRequest = { FloorRequest::Kind::Check, kCheckAgent, kCheckLabel, 0 };
        floorRequest.waitLimitMs = qint64(std::ceil(request.waitSeconds.value_or(m_options.checkWaitSeconds) * 1000));
    }
    // A limit of 0 seconds means "do not wait at all": the smallest limit.
    if (request.waitSeconds && *request.waitSeconds == 0)
        floorRequest.waitLimitMs = 1;

    // The ticket is only known once ask() returns, but the floor may call
    // back (waiting, granted) from inside it: the record goes in first under
    // the ticket the floor is about to hand out.
    const quint64 ticket = m_floor.peekNextTicket();
    m_pending.insert(ticket, pending);
    connect(connection, &FloorConnection::clientLeft, this, [this, ticket] {
        m_floor.withdraw(ticket);
        armDeadline();
    });
    m_floor.ask(floorRequest);
}

void FloorDaemon::check(FloorConnection* connection)
{
    struct Findings {
        std::optional<std::pair<bool, QString>> voice;
        std::optional<MicCheck> mic;
    };
    auto findings = std::make_shared<Findings>();
    QPointer<FloorConnection> client(connection);
    auto answerWhenDone = [this, findings, client] {
        if (!findings->voice || !findings->mic || !client)
            return;
        QJsonObject reply {
            { QStringLiteral("floor"), QStringLiteral("up") },
            { QStringLiteral("socket"), m_options.socketPath },
            { QStringLiteral("voice"), m_voice.kind() },
            { QStringLiteral("voice_ok"), findings->voice->first },
            { QStringLiteral("voice_error"), findings->voice->second },
            { QStringLiteral("mic"), findings->mic->ready },
            { QStringLiteral("mic_detail"), findings->mic->detail },
        };
        if (m_listen.listening) {
            const Listening::Readiness listening = m_listen.listening->readiness();
            reply.insert(QStringLiteral("listen"), listening.engine);
            reply.insert(QStringLiteral("listen_ok"), listening.ready);
            reply.insert(QStringLiteral("listen_detail"), listening.detail);
        }
        if (!m_listen.spokenBarge.isEmpty())
            reply.insert(QStringLiteral("barge_by_voice"), m_listen.spokenBarge);
        client->finish(FloorProtocol::okReply(reply));
    };

    if (m_voice.busy() && m_lastProbe) {
        // The voice is speaking: its probe would wait for the sentence to
        // end, and the last one tells as much.
        findings->voice = m_lastProbe;
    } else {
        m_voice.probe(this, [this, findings, answerWhenDone](bool ok, const QString& error) {
            m_lastProbe = { ok, error };
            findings->voice = { ok, error };
            answerWhenDone();
        });
    }

    if (!m_micProbe) {
        findings->mic = MicCheck { false, QStringLiteral("no microphone probe") };
        answerWhenDone();
        return;
    }
    m_micPool.start([this, probe = m_micProbe, findings, answerWhenDone] {
        const MicCheck found = probe();
        QMetaObject::invokeMethod(this, [findings, answerWhenDone, found] {
            findings->mic = found;
            answerWhenDone();
        }, Qt::QueuedConnection);
    });
}

void FloorDaemon::waiting(quint64 ticket, int ahead)
{
    const auto it = m_pending.constFind(ticket);
    if (it == m_pending.constEnd() || !it->connection)
        return;
    it->connection->send(FloorProtocol::eventLine(QStringLiteral("queued"), {
        { QStringLiteral("ahead"), ahead },
        { QStringLiteral("hushed"), m_floor.hushed() },
        { QStringLiteral("barge"), m_floor.state() == FloorState::Barge },
    }));
}

void FloorDaemon::granted(quint64 ticket)
{
    const auto it = m_pending.find(ticket);
    if (it == m_pending.end()) {
        // Cannot happen: every ticket is recorded before it is asked for.
        QMetaObject::invokeMethod(this, [this, ticket] { m_floor.done(ticket, FloorEnd::Failed); }, Qt::QueuedConnection);
        return;
    }
    it->granted = true;
    it->grantedMs = now();
    it->startedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    it->voiceBusyAtGrant = m_voice.busy();
    if (it->request.op == Op::FloorCheck) {
        if (it->connection)
            it->connection->send(FloorProtocol::eventLine(QStringLiteral("holding")));
        m_holding = ticket;
        if (m_listen.liveProbe)
            probeMicrophone(ticket);
        else
            m_hold.start(m_options.checkHoldMs);
        return;
    }
    m_lastSpeaker = BargeTarget { it->request.agentId, it->utteranceId, false };
    if (m_listen.listening)
        m_listen.listening->prepare();
    setPlaying(ticket);
    // The voice starts before the agent is told: telling it may find it
    // gone, and the cancel that follows must find a sentence to stop.
    m_voice.speak(it->text, this, [this, ticket](const Spoken& spoken) { onSpoken(ticket, spoken); });
    if (it->connection)
        it->connection->send(FloorProtocol::eventLine(QStringLiteral("speaking"), { { QStringLiteral("id"), it->utteranceId } }));
}

void FloorDaemon::onSpoken(quint64 ticket, const Spoken& spoken)
{
    const auto it = m_pending.find(ticket);
    if (it != m_pending.end())
        it->spoken = spoken;
    // A cancelled sentence ends for the reason the floor stopped it; a voice
    // that stopped by itself without finishing has failed.
    m_floor.done(ticket, spoken.end == Spoken::End::Finished ? FloorEnd::Finished : FloorEnd::Failed);
    armDeadline();
}

void FloorDaemon::onHoldOver()
{
    if (!m_holding)
        return;
    const quint64 ticket = *std::exchange(m_holding, std::nullopt);
    m_floor.done(ticket, FloorEnd::Finished);
    armDeadline();
}

void FloorDaemon::stop(quint64 ticket)
{
    const auto it = m_pending.constFind(ticket);
    if (it != m_pending.constEnd() && it->request.op == Op::FloorCheck) {
        // Ended on the next turn of the loop, not from inside the floor's
        // own call.
        m_hold.stop();
        QMetaObject::invokeMethod(this, &FloorDaemon::onHoldOver, Qt::QueuedConnection);
        return;
    }
    m_voice.cancel();
    if (m_playing == ticket)
        setPlaying(std::nullopt);
}

QByteArray FloorDaemon::finalReply(const Pending& pending, FloorEnd end) const
{
    const bool say = pending.request.op == Op::Say;
    QJsonObject fields;
    if (say)
        fields.insert(QStringLiteral("id"), pending.utteranceId);
    switch (end) {
    case FloorEnd::Finished:
        if (say) {
            if (pending.cutTo)
                fields.insert(QStringLiteral("cut_to"), qint64(*pending.cutTo));
            fields.insert(QStringLiteral("words"), qint64(SpokenText::wordCount(pending.text)));
            return FloorProtocol::okReply(fields);
        }
        if (pending.voiceBusyAtGrant || m_voice.busy())
            return FloorProtocol::errorReply(QStringLiteral("A voice was playing while the floor was held."), Reason::failed);
        if (pending.heard && !pending.heard->ready)
            return FloorProtocol::errorReply(pending.heard->detail, Reason::failed);
        fields.insert(QStringLiteral("waited_ms"), pending.grantedMs - pending.askedMs);
        fields.insert(QStringLiteral("held_ms"), now() - pending.grantedMs);
        if (pending.heard)
            fields.insert(QStringLiteral("mic_detail"), pending.heard->detail);
        return FloorProtocol::okReply(fields);
    case FloorEnd::Failed:
        return FloorProtocol::errorReply(pending.spoken.error.isEmpty() ? QStringLiteral("The voice could not speak.")
                                                                        : pending.spoken.error,
                                         Reason::failed);
    case FloorEnd::TimedOut:
        return FloorProtocol::errorReply(QStringLiteral("Waited %1 s for the floor without getting it.")
                                             .arg(double(now() - pending.askedMs) / 1000.0, 0, 'f', 1),
                                         Reason::timeout);
    case FloorEnd::Interrupted:
        return FloorProtocol::errorReply(QStringLiteral("The user interrupted to speak."), Reason::interrupted);
    case FloorEnd::Hushed:
        return FloorProtocol::errorReply(QStringLiteral("The user hushed the voices."), Reason::hushed);
    case FloorEnd::Withdrawn:
        break;
    }
    return {};
}

void FloorDaemon::ended(quint64 ticket, FloorEnd end)
{
    if (m_playing == ticket)
        setPlaying(std::nullopt);
    const Pending pending = m_pending.take(ticket);
    if (pending.connection) {
        // The client that asked no longer needs to be watched for leaving.
        disconnect(pending.connection, &FloorConnection::clientLeft, this, nullptr);
        if (end != FloorEnd::Withdrawn)
            pending.connection->finish(finalReply(pending, end));
    }
    if (pending.request.op == Op::Say && pending.granted && m_history) {
        FinishedUtterance utterance { pending.utteranceId, pending.startedAt, pending.request.agentId,
                                      pending.request.label, pending.request.session, pending.text, end,
                                      pending.spoken };
        m_history(utterance);
    }
}

void FloorDaemon::bargeChanged(bool on)
{
    if (!on) {
        if (m_bargeWatch)
            m_bargeWatch->deleteLater();
        m_bargeWatch = nullptr;
        // The barge reached its limit with the dictation still running: the
        // floor is free again, and whatever the dictation brings is dropped.
        if (m_dictating) {
            const Dictating dictating = *std::exchange(m_dictating, std::nullopt);
            m_listen.listening->clear();
            if (dictating.client)
                dictating.client->finish(FloorProtocol::errorReply(
                    QStringLiteral("Listening did not end in time, so nothing went to the agent."), Reason::timeout));
        }
        return;
    }
    if (m_bargeWatch)
        return;
    m_bargeWatch = new BargeWatch(m_options.stackFolder, this);
    connect(m_bargeWatch, &BargeWatch::controlFile, this, &FloorDaemon::onControlFile);
}

void FloorDaemon::setPlaying(std::optional<quint64> ticket)
{
    const bool was = m_playing.has_value();
    m_playing = ticket;
    if (m_listen.voicePlaying && was != ticket.has_value())
        m_listen.voicePlaying(ticket.has_value());
}

void FloorDaemon::userSpoke()
{
    // A watch may hear the user just after the voice ended: too late to
    // interrupt anything, and no reason to listen.
    if (!m_playing || m_floor.state() != FloorState::Held)
        return;
    barge(bargeTarget({}, {}), nullptr);
    armDeadline();
}

FloorDaemon::BargeTarget FloorDaemon::bargeTarget(const QString& agentId, const QString& replyTo) const
{
    std::optional<BargeTarget> speaking;
    if (const auto ticket = m_floor.holderTicket(); ticket && m_floor.state() == FloorState::Held) {
        const auto it = m_pending.constFind(*ticket);
        if (it != m_pending.constEnd() && it->request.op == Op::Say && it->granted)
            speaking = BargeTarget { it->request.agentId, it->utteranceId, true };
    }
    if (agentId.isEmpty())
        return speaking ? *speaking : m_lastSpeaker.value_or(BargeTarget {});
    // A reply picked in the viewer: the agent it names, interrupted only
    // when it was that agent the user talked over.
    BargeTarget target { agentId, replyTo, false };
    if (speaking && speaking->agentId == agentId) {
        target.interrupted = true;
        if (target.utteranceId.isEmpty())
            target.utteranceId = speaking->utteranceId;
    }
    return target;
}

bool FloorDaemon::barge(const BargeTarget& target, FloorConnection* client)
{
    // The voice stops first: the user wants silence before anything else.
    if (!m_floor.barge(target.agentId, m_listen.listening ? qint64(m_options.listeningBargeMs) : Floor::kBargeMs))
        return false;
    if (!m_listen.listening)
        return true;
    const quint64 generation = ++m_dictations;
    m_dictating = Dictating { generation, target, client };
    const bool started = m_listen.listening->start([this, generation](const HeardWords& heard) {
        onHeard(generation, heard);
    });
    if (!started) {
        // The last dictation has not let go yet (a recognizer that hangs):
        // nothing can be heard, so the agents need not wait.
        endDictation(generation, FloorProtocol::errorReply(
                                     QStringLiteral("Listening is still busy with the last reply; try again in a moment."),
                                     Reason::busy));
    }
    return true;
}

void FloorDaemon::listen(FloorConnection* connection, const FloorProtocol::Request& request)
{
    if (!m_listen.listening) {
        connection->finish(FloorProtocol::errorReply(QStringLiteral("This floor daemon cannot listen."), Reason::unavailable));
        return;
    }
    if (!barge(bargeTarget(request.agentId, request.replyTo), connection))
        connection->finish(FloorProtocol::errorReply(QStringLiteral("The user is already speaking."), Reason::busy));
}

void FloorDaemon::onControlFile(const QString& name)
{
    if (m_dictating) {
        // The dictation ends as asked, and the barge with it once the words
        // are where they go.
        if (name == kClearFile)
            m_listen.listening->clear();
        else
            m_listen.listening->stop();
        return;
    }
    m_floor.endBarge();
    armDeadline();
}

void FloorDaemon::onHeard(quint64 generation, const HeardWords& heard)
{
    if (!m_dictating || m_dictating->generation != generation)
        return;
    switch (heard.end) {
    case HeardWords::End::Nothing:
        endDictation(generation, FloorProtocol::errorReply(QStringLiteral("Nothing was said, so nothing went to the agent."),
                                                           Reason::failed));
        return;
    case HeardWords::End::Failed: {
        // The overlay shows why for a moment (the transcript says so);
        // closing it ends the barge at once.
        const QByteArray reply = FloorProtocol::errorReply(heard.error, Reason::failed);
        if (m_dictating->client)
            m_dictating->client->finish(reply);
        m_dictating.reset();
        QTimer::singleShot(kShowFailureMs, this, [this, generation] {
            if (!m_dictating && m_dictations == generation) {
                m_floor.endBarge();
                armDeadline();
            }
        });
        return;
    }
    case HeardWords::End::Said:
        break;
    }
    const BargeTarget target = m_dictating->target;
    if (!m_listen.replies) {
        endDictation(generation, FloorProtocol::errorReply(QStringLiteral("The words had nowhere to go."), Reason::failed));
        return;
    }
    m_listen.replies(UserReply { target.agentId, heard.text, target.interrupted, target.utteranceId },
                     [this, generation, target, words = heard.text](const ReplyDelivery& delivery) {
                         if (!delivery.ok) {
                             endDictation(generation, FloorProtocol::errorReply(delivery.error, Reason::failed));
                             return;
                         }
                         endDictation(generation, FloorProtocol::okReply({
                                                      { QStringLiteral("agent_id"), target.agentId },
                                                      { QStringLiteral("words"), qint64(SpokenText::wordCount(words)) },
                                                  }));
                     });
}

void FloorDaemon::endDictation(quint64 generation, const QByteArray& reply)
{
    if (!m_dictating || m_dictating->generation != generation)
        return;
    const Dictating dictating = *std::exchange(m_dictating, std::nullopt);
    if (dictating.client)
        dictating.client->finish(reply);
    m_floor.endBarge();
    armDeadline();
}

void FloorDaemon::probeMicrophone(quint64 ticket)
{
    m_micPool.start([this, probe = m_listen.liveProbe, ticket] {
        const MicCheck heard = probe();
        QMetaObject::invokeMethod(this, [this, ticket, heard] {
            // A barge may have taken the floor from the probe meanwhile.
            if (m_holding != ticket)
                return;
            const auto it = m_pending.find(ticket);
            if (it != m_pending.end())
                it->heard = heard;
            m_holding.reset();
            m_floor.done(ticket, FloorEnd::Finished);
            armDeadline();
        }, Qt::QueuedConnection);
    });
}

void FloorDaemon::armDeadline()
{
    const std::optional<qint64> next = m_floor.nextDeadline();
    if (!next) {
        m_deadline.stop();
        return;
    }
    m_deadline.start(int(std::clamp<qint64>(*next - now(), 0, 24 * 60 * 60 * 1000)));
}

} // namespace voicestack
