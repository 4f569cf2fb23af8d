#include "voicestack/speech/SoundOut.h"

#include "voicestack/speech/PcmAudio.h"
#include "voicestack/speech/WavFile.h"

#include <pulse/context.h>
#include <pulse/stream.h>

#include <algorithm>

namespace voicestack {

namespace {

const char* const kNotRunning = "The sound server is not running, so nothing could be played.";
const char* const kNoAnswer = "The sound server does not answer, so nothing could be played.";
const char* const kGone = "The sound server stopped, so the speech was cut short.";
const char* const kHung = "The sound server stopped taking sound, so the speech was cut short.";

pa_sample_spec sampleFormatOf(int rate, int channels)
{
    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(rate);
    sampleFormat.channels = uint8_t(channels);
    return sampleFormat;
}

} // namespace

SoundOut::SoundOut(int rate, int channels, QString sink)
    : m_rate(rate)
    , m_channels(channels)
    , m_sink(sink.toUtf8())
{
}

SoundOut::~SoundOut()
{
    dropStream();
}

void SoundOut::dropStream()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
}

SoundOut::Result SoundOut::fail(QString* error, const QString& sentence)
{
    if (error)
        *error = sentence;
    return Result::Failed;
}

bool SoundOut::streamGood() const
{
    return m_connection.alive() && m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

SoundOut::Result SoundOut::open(QString* error)
{
    const pa_sample_spec sampleFormat = sampleFormatOf(m_rate, m_channels);
    if (!pa_sample_spec_valid(&sampleFormat))
        return fail(error, QStringLiteral("The voice made sound in a format that cannot be played."));
    switch (m_connection.connect("Tellwick speech")) {
    case PulseConnection::Status::Ready:
        break;
    case PulseConnection::Status::NotRunning:
        return fail(error, QString::fromLatin1(kNotRunning));
    case PulseConnection::Status::NoAnswer:
        return fail(error, QString::fromLatin1(kNoAnswer));
    }
    Opened opened = openStream(m_sink.isEmpty() ? nullptr : m_sink.constData());
    if (opened == Opened::NoSuchSink) {
        dropStream();
        opened = openStream(nullptr);
    }
    switch (opened) {
    case Opened::Ready:
        break;
    case Opened::NoAnswer:
        return fail(error, QString::fromLatin1(kNoAnswer));
    case Opened::Gone:
        return fail(error, QString::fromLatin1(kNotRunning));
    case Opened::NoSuchSink:
    case Opened::Refused:
        return fail(error, QStringLiteral("The sound server refused to play, so nothing could be played."));
    }
    return Result::Done;
}

SoundOut::Opened SoundOut::openStream(const char* sink)
{
    const pa_sample_spec sampleFormat = sampleFormatOf(m_rate, m_channels);
    m_stream = pa_stream_new(m_connection.context(), "Speech", &sampleFormat, nullptr);
    if (!m_stream)
        return Opened::Gone;
    // A short target buffer: playback starts as soon as it is full, and a
    // flush leaves no more than it behind.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kTargetLatency.count()) * 1000, &sampleFormat));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                         | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, sink, &attributes, flags, nullptr, nullptr) < 0)
        return Opened::Gone;
    switch (m_connection.awaitStream(m_stream)) {
    case PulseConnection::StreamStart::Ready:
        return Opened::Ready;
    case PulseConnection::StreamStart::NoAnswer:
        return Opened::NoAnswer;
    case PulseConnection::StreamStart::Failed:
        break;
    }
    // The server answers a sink it does not know with "no such entity".
    const bool unknown = sink && m_connection.alive() && pa_context_errno(m_connection.context()) == PA_ERR_NOENTITY;
    return unknown ? Opened::NoSuchSink : Opened::Refused;
}

SoundOut::Result SoundOut::write(QByteArrayView samples, const std::atomic_bool& cancel, QString* error)
{
    if (!m_stream)
        return fail(error, QString::fromLatin1(kNotRunning));
    const qsizetype frame = qsizetype(m_channels) * 2;
    const qsizetype piece = std::max<qsizetype>(frame, qsizetype(m_rate) * kPiece.count() / 1000 * frame);
    const qsizetype total = samples.size() / frame * frame;
    qsizetype at = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point progress = Clock::now();
    while (at < total) {
        if (cancel.load())
            return stop();
        if (!streamGood())
            return fail(error, QString::fromLatin1(kGone));
        const qsizetype room = qsizetype(pa_stream_writable_size(m_stream)) / frame * frame;
        if (room > 0) {
            const qsizetype count = std::min({ room, piece, total - at });
            if (pa_stream_write(m_stream, samples.data() + at, size_t(count), nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return fail(error, QString::fromLatin1(kGone));
            m_played.append(samples.data() + at, count);
            at += count;
            progress = Clock::now();
            // Sends the piece now rather than at the next wait.
            m_connection.step(std::chrono::milliseconds(0));
            continue;
        }
        if (Clock::now() - progress > kStallTimeout)
            return fail(error, QString::fromLatin1(kHung));
        m_connection.step(std::chrono::milliseconds(5));
    }
    return Result::Done;
}

SoundOut::Result SoundOut::finish(const std::atomic_bool& cancel, QString* error)
{
    if (!m_stream)
        return fail(error, QString::fromLatin1(kNotRunning));
    if (m_played.isEmpty())
        return Result::Done;
    bool drained = false;
    pa_operation* drain = pa_stream_drain(
        m_stream, [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &drained);
    if (!drain)
        return fail(error, QString::fromLatin1(kGone));
    bool gone = false;
    m_connection.runUntil(
        [&] {
            gone = !streamGood();
            return drained || gone || cancel.load();
        },
        kTargetLatency + kStallTimeout);
    // The operation holds a pointer to `drained`: it must not outlive it.
    pa_operation_cancel(drain);
    pa_operation_unref(drain);
    if (drained)
        return Result::Done;
    if (cancel.load())
        return stop();
    return fail(error, QString::fromLatin1(gone ? kGone : kHung));
}

SoundOut::Result SoundOut::stop()
{
    if (!streamGood())
        return Result::Cancelled;
    // What was heard so far becomes the clip; the stream's clock says how far
    // playback got.
    pa_usec_t heard = 0;
    if (pa_stream_get_time(m_stream, &heard) == 0) {
        const pa_sample_spec sampleFormat = sampleFormatOf(m_rate, m_channels);
        const qsizetype frame = qsizetype(m_channels) * 2;
        const qsizetype bytes = qsizetype(pa_usec_to_bytes(heard, &sampleFormat)) / frame * frame;
        if (bytes < m_played.size())
            m_played.truncate(bytes);
    }
    // The flush drops the queue on the server; taking the stream off the sink
    // then ends what the sink still holds of it.
    pa_operation* flush = pa_stream_flush(m_stream, nullptr, nullptr);
    if (flush) {
        m_connection.runUntil([&] { return pa_operation_get_state(flush) != PA_OPERATION_RUNNING || !streamGood(); },
                              std::chrono::milliseconds(50), std::chrono::milliseconds(1));
        pa_operation_unref(flush);
    }
    pa_stream_disconnect(m_stream);
    m_connection.runUntil([&] { return pa_stream_get_state(m_stream) != PA_STREAM_READY; }, std::chrono::milliseconds(50),
                          std::chrono::milliseconds(1));
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    return Result::Cancelled;
}

Spoken SoundOut::spoken(Result result, const QString& error) const
{
    Spoken spoken;
    switch (result) {
    case Result::Done:
        spoken.end = Spoken::End::Finished;
        break;
    case Result::Cancelled:
        spoken.end = Spoken::End::Cancelled;
        break;
    case Result::Failed:
        spoken.end = Spoken::End::Failed;
        spoken.error = error;
        break;
    }
    if (!m_played.isEmpty()) {
        PcmAudio audio;
        audio.rate = m_rate;
        audio.channels = m_channels;
        audio.samples = m_played;
        spoken.wav = WavFile::build(audio);
    }
    return spoken;
}

} // namespace voicestack
