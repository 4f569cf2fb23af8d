#include "voicestack/listen/SpeechOnset.h"

#include "voicestack/listen/Microphone.h"

#include <QMetaObject>

#include <algorithm>

namespace voicestack {

namespace {

// How long a read waits for sound before the stop flag is asked again:
// this bounds how long a stopped watch keeps its thread.
constexpr std::chrono::milliseconds kReadWait { 10 };

} // namespace

SpeechOnset::SpeechOnset(QString source, OnsetGate::Settings gate, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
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
    OnsetGate gate(m_gate);
    // The clock of the sound: sample n was captured at start + n / rate. The
    // start is estimated from when samples arrive, never before they were
    // captured, so each arrival can only move it earlier.
    qint64 samples = 0;
    Clock::time_point start = Clock::time_point::max();
    QByteArray sound;
    while (!watch.stop.load()) {
        sound.clear();
        if (!microphone.read(&sound, kReadWait, &error)) {
            if (!watch.stop.load())
                deliver([this, error] { emit failed(error); });
            break;
        }
        if (sound.isEmpty())
            continue;
        const Clock::time_point now = Clock::now();
        samples += sound.size() / 2;
        const auto heard = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(samples) / OnsetGate::kRate));
        start = std::min(start, now - heard);
        if (const std::optional<qint64> onset = gate.process(sound)) {
            const Clock::time_point began = start
                + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(*onset) / OnsetGate::kRate));
            deliver([this, began] { emit speechStarted(began); });
            break;
        }
    }
    watch.ended.store(true);
}

} // namespace voicestack
