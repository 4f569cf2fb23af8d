#include "voicestack/listen/PulseDevices.h"

#include "voicestack/speech/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/introspect.h>

namespace voicestack {

namespace {

// What one request's callback left for the waiting caller.
struct Reply {
    bool answered = false;
    bool found = false;
    PulseDevices::Device device;
    PulseDevices::Module module;
    PulseDevices::Defaults defaults;
    uint32_t index = PulseDevices::kNone;
};

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// A positive end closes the answer; a negative one is the server's "no such
// entity", which leaves `found` false.
void takeSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* reply = static_cast<Reply*>(data);
    if (eol != 0) {
        reply->answered = true;
        return;
    }
    if (!info || reply->found)
        return;
    reply->found = true;
    reply->device.name = text(info->name);
    reply->device.index = info->index;
    reply->device.ownerModule = info->owner_module;
    reply->device.monitorOfSink = info->monitor_of_sink;
}

void takeSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* reply = static_cast<Reply*>(data);
    if (eol != 0) {
        reply->answered = true;
        return;
    }
    if (!info || reply->found)
        return;
    reply->found = true;
    reply->device.name = text(info->name);
    reply->device.index = info->index;
    reply->device.ownerModule = info->owner_module;
}

void takeModule(pa_context*, const pa_module_info* info, int eol, void* data)
{
    auto* reply = static_cast<Reply*>(data);
    if (eol != 0) {
        reply->answered = true;
        return;
    }
    if (!info || reply->found)
        return;
    reply->found = true;
    reply->module.name = text(info->name);
    reply->module.argument = text(info->argument);
}

void takeServer(pa_context*, const pa_server_info* info, void* data)
{
    auto* reply = static_cast<Reply*>(data);
    reply->answered = true;
    if (!info)
        return;
    reply->found = true;
    reply->defaults.sink = text(info->default_sink_name);
    reply->defaults.source = text(info->default_source_name);
}

void takeIndex(pa_context*, uint32_t index, void* data)
{
    auto* reply = static_cast<Reply*>(data);
    reply->answered = true;
    reply->found = index != PA_INVALID_INDEX;
    reply->index = index;
}

void takeSuccess(pa_context*, int success, void* data)
{
    auto* reply = static_cast<Reply*>(data);
    reply->answered = true;
    reply->found = success != 0;
}

// Each request hands the server a pointer to a local Reply; await() cancels
// the operation before it returns, so no callback can reach the reply later.
PulseDevices::Answer awaitReply(PulseConnection& connection, pa_operation* operation, const Reply& reply,
                                std::chrono::milliseconds timeout)
{
    if (!connection.await(operation, [&] { return reply.answered; }, timeout))
        return PulseDevices::Answer::NoAnswer;
    return reply.found ? PulseDevices::Answer::Found : PulseDevices::Answer::Absent;
}

} // namespace

PulseDevices::PulseDevices(PulseConnection& connection, std::chrono::milliseconds timeout)
    : m_connection(connection)
    , m_timeout(timeout)
{
}

PulseDevices::Answer PulseDevices::source(const QString& name, Device* device)
{
    Reply reply;
    const QByteArray wanted = name.toUtf8();
    const Answer answer = awaitReply(m_connection,
        pa_context_get_source_info_by_name(m_connection.context(), wanted.constData(), takeSource, &reply), reply,
        m_timeout);
    if (answer == Answer::Found && device)
        *device = reply.device;
    return answer;
}

PulseDevices::Answer PulseDevices::sink(const QString& name, Device* device)
{
    Reply reply;
    const QByteArray wanted = name.toUtf8();
    const Answer answer = awaitReply(m_connection,
        pa_context_get_sink_info_by_name(m_connection.context(), wanted.constData(), takeSink, &reply), reply,
        m_timeout);
    if (answer == Answer::Found && device)
        *device = reply.device;
    return answer;
}

PulseDevices::Answer PulseDevices::module(uint32_t index, Module* module)
{
    Reply reply;
    const Answer answer
        = awaitReply(m_connection, pa_context_get_module_info(m_connection.context(), index, takeModule, &reply), reply, m_timeout);
    if (answer == Answer::Found && module)
        *module = reply.module;
    return answer;
}

PulseDevices::Answer PulseDevices::defaults(Defaults* defaults)
{
    Reply reply;
    const Answer answer
        = awaitReply(m_connection, pa_context_get_server_info(m_connection.context(), takeServer, &reply), reply, m_timeout);
    if (answer == Answer::Found && defaults)
        *defaults = reply.defaults;
    return answer;
}

PulseDevices::Answer PulseDevices::load(const QString& name, const QString& arguments, std::chrono::milliseconds timeout,
                                        uint32_t* index)
{
    Reply reply;
    const QByteArray module = name.toUtf8();
    const QByteArray line = arguments.toUtf8();
    const Answer answer = awaitReply(m_connection,
        pa_context_load_module(m_connection.context(), module.constData(), line.constData(), takeIndex, &reply), reply,
        timeout);
    if (index)
        *index = answer == Answer::Found ? reply.index : kNone;
    return answer;
}

PulseDevices::Answer PulseDevices::unload(uint32_t index)
{
    Reply reply;
    return awaitReply(m_connection, pa_context_unload_module(m_connection.context(), index, takeSuccess, &reply), reply, m_timeout);
}

} // namespace voicestack
