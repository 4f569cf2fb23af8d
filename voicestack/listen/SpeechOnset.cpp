#include "voicestack/listen/SpeechOnset.h"

#include "voicestack/listen/EchoLikeness.h"
#include "voicestack/listen/Microphone.h"
#include "voicestack/listen/PcmLevel.h"

#include <QMetaObject>

#include <algorithm>
#include <optional>

namespace voicestack {

namespace {

using Clock = SpeechOnset::Clock;

// How long a read of the canceller's source waits for sound before the stop
// flag is asked again: this bounds how long a stopped watch keeps its thread.
constexpr std::chrono::milliseconds kReadWait { 8 };
constexpr std::chrono::milliseconds kVoiceReadWait { 1 };
// What the voice plays below this is silence, and the echo of the voice's
// last sound has died away after kEchoTail.
constexpr double kVoiceSilentDbfs = -50.0;
constexpr std::chrono::milliseconds kEchoTail { 300 };
// How far the two recordings' clocks may differ, and how long an onset may
// wait for the voice's recording to catch up before it is judged.
constexpr std::chrono::milliseconds kClockSlack { 20 };
constexpr std::chrono::milliseconds kCatchUp { 250 };

// How much of what was heard is kept for the echo check: more than any
// would-be onset lasts.
constexpr qsizetype kRecentSamples = OnsetGate::kRate / 2;
// How much of a would-be onset the echo check looks at.
constexpr qint64 kJudgedSamples = OnsetGate::kRate / 10;

Clock::duration durationOf(qint64 samples)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(samples) / OnsetGate::kRate));
}

// The clock of a recording: sample n was captured at start + n / rate. The
// start is estimated from when samples arrive, never before they were
// captured, so each arrival can only move it earlier.
struct SoundClock {
    qint64 samples = 0;
    Clock::time_point start = Clock::time_point::max();

    void arrived(qint64 count)
    {
        samples += count;
        start = std::min(start, Clock::now() - durationOf(samples));
    }
    Clock::time_point at(qint64 sample) const { return start + durationOf(sample); }
    qint64 sampleAt(Clock::time_point time) const
    {
        return qint64(std::chrono::duration<double>(time - start).count() * OnsetGate::kRate);
    }
};

} // namespace

SpeechOnset::SpeechOnset(QString source, QString voiceMonitor, OnsetGate::Settings gate, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_voiceMonitor(std::move(voiceMonitor))
    , m_gate(gate)
{
}

SpeechOnset::~SpeechOnset()
{
    stop();
    for (const auto& watch : m_watches)
        watch->thread.join();
}

void SpeechOnset::reapEnded()
{
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if ((*it)->ended.load()) {
            (*it)->thread.join();
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

void SpeechOnset::start()
{
    stop();
    reapEnded();
    m_watching = true;
    const quint64 number = ++m_number;
    auto watch = std::make_unique<Watch>();
    Watch& running = *watch;
    m_watches.push_back(std::move(watch));
    running.thread = std::thread([this, &running, number] { run(running, number); });
}

void SpeechOnset::stop()
{
    // A signal still queued for the watch being ended finds its number
    // outdated and is dropped.
    ++m_number;
    m_watching = false;
    for (const auto& watch : m_watches)
        watch->stop.store(true);
}

void SpeechOnset::run(Watch& watch, quint64 number)
{
    // Hands a result to the owner's thread, where it counts only if the
    // watch it belongs to is still the current one.
    const auto deliver = [this, number](auto emitter) {
        QMetaObject::invokeMethod(
            this,
            [this, number, emitter] {
                if (number != m_number || !m_watching)
                    return;
                m_watching = false;
                emitter();
            },
            Qt::QueuedConnection);
    };

    Microphone microphone(m_source);
    QString error;
    if (!microphone.open(&error)) {
        if (!watch.stop.load())
            deliver([this, error] { emit failed(error); });
        watch.ended.store(true);
        return;
    }
    // Without the voice's monitor the watch still works, only without the
    // check that an onset is not the voice's own echo let through.
    std::optional<Microphone> voice;
    if (!m_voiceMonitor.isEmpty()) {
        voice.emplace(m_voiceMonitor);
        if (!voice->open(nullptr))
            voice.reset();
    }
    OnsetGate gate(m_gate);
    EchoLikeness likeness;
    SoundClock heard;
    SoundClock played;
    // The latest of what was heard, from sample `recentFrom` on: enough to
    // hold a would-be onset.
    QByteArray recent;
    qint64 recentFrom = 0;
    // When the voice last made a sound, if it has.
    std::optional<Clock::time_point> lastSounded;
    QByteArray sound;
    // Takes in what the voice has played since the last look.
    const auto listenToVoice = [&](std::chrono::milliseconds wait) {
        sound.clear();
        if (!voice->read(&sound, wait, nullptr)) {
            voice.reset();
            return;
        }
        if (sound.isEmpty())
            return;
        played.arrived(sound.size() / 2);
        likeness.played(sound);
        if (PcmLevel::rmsDbfs(sound) > kVoiceSilentDbfs)
            lastSounded = played.at(played.samples);
    };
    // The voice's recording may run behind the microphone's when the
    // machine is busy; what it has not delivered yet says nothing.
    const auto voiceCaughtUp = [&] {
        return voice && played.samples > 0 && played.at(played.samples) + kClockSlack >= heard.at(heard.samples);
    };
    // Takes in what the microphone has heard since the last look and runs it
    // through the gate; false when the microphone is lost.
    std::optional<qint64> onset;
    bool echoAbout = true;
    const auto hear = [&] {
        onset.reset();
        if (voice)
            listenToVoice(kVoiceReadWait);
        sound.clear();
        if (!microphone.read(&sound, kReadWait, &error)) {
            if (!watch.stop.load())
                deliver([this, error] { emit failed(error); });
            return false;
        }
        if (sound.isEmpty())
            return true;
        heard.arrived(sound.size() / 2);
        // The lower bar holds only while the voice is known to have been
        // silent for the length of an echo.
        echoAbout = !voiceCaughtUp() || (lastSounded && heard.at(heard.samples) - *lastSounded < kEchoTail);
        gate.setEchoPossible(echoAbout);
        recent.append(sound);
        if (recent.size() > 2 * kRecentSamples) {
            recentFrom += (recent.size() - 2 * kRecentSamples) / 2;
            recent.remove(0, recent.size() - 2 * kRecentSamples);
        }
        onset = gate.process(sound);
        return true;
    };
    bool lost = false;
    while (!watch.stop.load()) {
        if (!hear())
            break;
        if (!onset)
            continue;
        // While the voice's echo may be about, a would-be onset is judged on
        // a syllable's worth of sound: over its first 50 ms alone, a
        // syllable of the voice that the canceller lets through can look no
        // more like the voice than the user does.
        const qint64 begins = *onset;
        while (voice && echoAbout && heard.samples < begins + kJudgedSamples && !watch.stop.load()) {
            if (!hear()) {
                lost = true;
                break;
            }
        }
        if (lost || watch.stop.load())
            break;
        // The echo check needs what the voice played up to now.
        const Clock::time_point deadline = Clock::now() + kCatchUp;
        while (voice && !voiceCaughtUp() && Clock::now() < deadline && !watch.stop.load())
            listenToVoice(kReadWait);
        const qint64 first = std::max(begins, recentFrom);
        const QByteArrayView speech = QByteArrayView(recent).sliced(2 * (first - recentFrom));
        if (played.samples > 0 && likeness.likeness(speech, played.sampleAt(heard.at(first))) >= EchoLikeness::kEchoLike)
            continue;
        const Clock::time_point began = heard.at(begins);
        deliver([this, began] { emit speechStarted(began); });
        break;
    }
    watch.ended.store(true);
}

} // namespace voicestack
