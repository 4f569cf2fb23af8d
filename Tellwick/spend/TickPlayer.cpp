#include "Tellwick/spend/TickPlayer.h"

#include "Tellwick/spend/ToneSynth.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <chrono>

namespace tellwick {

namespace {

QByteArray toBytes(const std::vector<float>& samples)
{
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Qt's PulseAudio sink feeds the stream in 20 ms periods and writes nothing
// while less than one period is free, so the buffer must hold a few periods;
// three (60 ms) keep a tick close to its flip.
constexpr qsizetype kSinkBufferBytes = 3 * 882 * sizeof(float);

} // namespace

TickPlayer& TickPlayer::shared()
{
    static TickPlayer* player = new TickPlayer;
    return *player;
}

TickPlayer::TickPlayer(QObject* parent)
    : QObject(parent)
    , m_clock(monotonicSeconds)
{
}

TickPlayer::~TickPlayer() = default;

void TickPlayer::setClock(std::function<double()> clock)
{
    m_clock = std::move(clock);
}

void TickPlayer::setListener(std::function<void(Sound)> listener)
{
    m_listener = std::move(listener);
}

void TickPlayer::setOutput(const QAudioDevice& device)
{
    m_output = device;
    m_sink.reset();
    m_ready = false;
}

void TickPlayer::playTick()
{
    if (!m_enabled)
        return;
    if (m_clock() - m_lastAt < kTickSpacing)
        return;
    play(Sound::Tick);
}

void TickPlayer::playClick()
{
    if (!m_enabled)
        return;
    play(Sound::Click);
}

void TickPlayer::play(Sound sound)
{
    m_lastAt = m_clock();
    prepare();
    if (m_listener)
        m_listener(sound);
    const QByteArray& samples = sound == Sound::Tick ? m_tickBuf : m_clickBuf;
    if (!m_ready || samples.isEmpty())
        return;

    // Stop, then start over a fresh read of the prepared samples: the new
    // sound cuts off the old one instead of queueing behind it.
    m_sink->stop();
    // The sink keeps the size the server granted last time, which can shrink
    // from one stream to the next; ask for ours again.
    m_sink->setBufferSize(kSinkBufferBytes);
    m_source.close();
    m_source.setData(samples);
    m_source.open(QIODevice::ReadOnly);
    m_sink->start(&m_source);
    if (m_sink->error() != QAudio::NoError) {
        // The device went away; try again from the start next time.
        m_sink.reset();
        m_ready = false;
    }
}

void TickPlayer::prepare()
{
    if (m_ready)
        return;
    if (m_tickBuf.isEmpty())
        m_tickBuf = toBytes(ToneSynth::render(ToneSynth::kTick));
    if (m_clickBuf.isEmpty())
        m_clickBuf = toBytes(ToneSynth::render(ToneSynth::kClick));

    QAudioFormat format;
    format.setSampleRate(int(ToneSynth::kSampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    const QAudioDevice device = m_output.isNull() ? QMediaDevices::defaultAudioOutput() : m_output;
    if (device.isNull())
        return;
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_ready = true;
}

} // namespace tellwick
