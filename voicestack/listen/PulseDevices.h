#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace voicestack {

class PulseConnection;

// The questions and orders about the sound server's devices and modules
// that the echo canceller needs, over a connection the caller made. Each
// waits for its answer through the connection, against a deadline, so a
// server that stops answering turns into NoAnswer, never a hang.
class PulseDevices {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    enum class Answer { Found, Absent, NoAnswer };

    struct Device {
        QString name;
        uint32_t index = kNone;
        // The module that made the device, kNone for one a driver made.
        uint32_t ownerModule = kNone;
        // For a source: the sink it is the monitor of, else kNone.
        uint32_t monitorOfSink = kNone;
    };

    struct Module {
        QString name;
        QString argument;
    };

    struct Defaults {
        QString sink;
        QString source;
    };

    PulseDevices(PulseConnection& connection, std::chrono::milliseconds timeout);

    Answer source(const QString& name, Device* device);
    Answer sink(const QString& name, Device* device);
    Answer module(uint32_t index, Module* module);
    // The server's default sink and source; an empty name where it has none.
    Answer defaults(Defaults* defaults);

    // Loads a module and returns its number; Absent when the server refused
    // (no such module, arguments it does not take, devices it cannot open).
    Answer load(const QString& name, const QString& arguments, std::chrono::milliseconds timeout, uint32_t* index);
    // Found once the module is gone, Absent when there was no such module.
    Answer unload(uint32_t index);

private:
    PulseConnection& m_connection;
    std::chrono::milliseconds m_timeout;
};

} // namespace voicestack
