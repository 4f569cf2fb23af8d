#include "voicestack/listen/Microphone.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>

namespace voicestack {

namespace {

const char* const kDefaultSource = "@DEFAULT_SOURCE@";

pa_sample_spec recordingFormat()
{
    pa_sample_spec format;
    format.format = PA_SAMPLE_S16LE;
    format.rate = Microphone::kRate;
    format.channels = 1;
    return format;
}

struct SourceAnswer {
    bool answered = false;
    bool found = false;
    QByteArray name;
    QString description;
    bool monitor = false;
    bool muted = false;
};

void takeSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* answer = static_cast<SourceAnswer*>(data);
    if (eol != 0) {
        // A positive end closes the list; a negative one is the server's
        // "no such entity".
        answer->answered = true;
        return;
    }
    if (!info || answer->found)
        return;
    answer->found = true;
    answer->name = QByteArray(info->name);
    answer->description = QString::fromUtf8(info->description ? info->description : info->name).simplified();
    answer->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    answer->muted = info->mute != 0;
}

} // namespace

Microphone::Microphone(QString source)
    : m_source(std::move(source))
{
}

Microphone::~Microphone()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
}

bool Microphone::fail(QString* error, const QString& sentence)
{
    if (error)
        *error = sentence;
    return false;
}

bool Microphone::open(QString* error)
{
    switch (m_connection.connect("Tellwick listening")) {
    case PulseConnection::Status::Ready:
        break;
    case PulseConnection::Status::NotRunning:
        return fail(error, QStringLiteral("The sound server is not running, so nothing can be heard."));
    case PulseConnection::Status::NoAnswer:
        return fail(error, QStringLiteral("The sound server does not answer, so nothing can be heard."));
    }
    return findSource(error) && startStream(error);
}

bool Microphone::findSource(QString* error)
{
    // Asking for the source first tells "there is none" apart from "it
    // refused", and gives the name a user knows it by for later sentences.
    // Like the sound server's own clients, PULSE_SOURCE names the source to
    // use when none was given.
    if (m_source.isEmpty())
        m_source = qEnvironmentVariable("PULSE_SOURCE");
    const QByteArray wanted = m_source.isEmpty() ? QByteArray(kDefaultSource) : m_source.toUtf8();
    SourceAnswer answer;
    const bool answered = m_connection.await(
        pa_context_get_source_info_by_name(m_connection.context(), wanted.constData(), takeSource, &answer),
        [&] { return answer.answered; }, PulseConnection::kConnectTimeout);
    if (!answered)
        return fail(error, QStringLiteral("The sound server does not answer, so nothing can be heard."));
    if (!answer.found) {
        if (m_source.isEmpty())
            return fail(error, QStringLiteral("The sound server has no microphone."));
        return fail(error, QStringLiteral("The sound server has no microphone named \"%1\".").arg(m_source));
    }
    m_sourceName = answer.name;
    m_description = answer.description;
    m_monitor = answer.monitor;
    m_muted = answer.muted;
    return true;
}

bool Microphone::startStream(QString* error)
{
    const pa_sample_spec format = recordingFormat();
    m_stream = pa_stream_new(m_connection.context(), "Dictation", &format, nullptr);
    if (!m_stream)
        return fail(error, QStringLiteral("The sound server refused to record, so nothing can be heard."));
    // Pieces of 20 ms keep the words moving on screen; the server keeps at
    // most two seconds for a reader that falls behind, then drops the oldest.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(pa_usec_to_bytes(2 * PA_USEC_PER_SEC, &format));
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(kPiece.count()) * 1000, &format));
    // A source that goes away ends the recording instead of moving it to
    // another microphone the user did not pick: the dictation says so.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream, m_sourceName.constData(), &attributes, flags) < 0)
        return fail(error, QStringLiteral("The sound server refused to record from the microphone \"%1\".").arg(m_description));
    switch (m_connection.awaitStream(m_stream)) {
    case PulseConnection::StreamStart::Ready:
        break;
    case PulseConnection::StreamStart::NoAnswer:
        return fail(error, QStringLiteral("The sound server does not answer, so nothing can be heard."));
    case PulseConnection::StreamStart::Failed:
        return fail(error, QStringLiteral("The sound server refused to record from the microphone \"%1\".").arg(m_description));
    }
    m_lastSound = std::chrono::steady_clock::now();
    return true;
}

bool Microphone::take(QByteArray* samples)
{
    bool took = false;
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return took;
        // A hole in the recording (the server dropped what a slow reader
        // left) is silence of the same length, so time stays true.
        if (data)
            samples->append(static_cast<const char*>(data), qsizetype(bytes));
        else
            samples->append(qsizetype(bytes), '\0');
        pa_stream_drop(m_stream);
        took = true;
    }
}

bool Microphone::read(QByteArray* samples, std::chrono::milliseconds wait, QString* error)
{
    using Clock = std::chrono::steady_clock;
    if (!m_stream)
        return fail(error, QStringLiteral("The sound server is not running, so nothing can be heard."));
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        if (!m_connection.alive())
            return fail(error, QStringLiteral("The sound server stopped, so listening ended."));
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return fail(error, QStringLiteral("The microphone \"%1\" went away, so listening ended.").arg(m_description));
        if (take(samples)) {
            m_lastSound = Clock::now();
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now - m_lastSound > kStallTimeout)
            return fail(error, QStringLiteral("The microphone \"%1\" stopped delivering sound, so listening ended.").arg(m_description));
        if (now >= deadline)
            return true;
        m_connection.step(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1),
                                   std::chrono::milliseconds(5)));
    }
}

} // namespace voicestack
