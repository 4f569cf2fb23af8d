#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace voicestack {

// The sound server's echo canceller, loaded for the voice stack's own
// streams: PulseAudio's module-echo-cancel with its WebRTC method, between
// the microphone (its source master) and the speakers (its sink master).
// The voice plays on the canceller's sink, so the canceller knows what it
// must take out of the microphone; what is left on the canceller's source is
// the room without the agent's voice, which the speech-onset watch reads.
//
// The sink and source carry names of our own, and descriptions a user
// recognises in a mixer ("Tellwick voice (echo-cancelled)"). The sound server
// keeps a module loaded when the program that loaded it dies, so start()
// looks for one of ours first: one with the same arguments is taken over,
// any other is unloaded, and a second canceller is never stacked on the
// first. stop() and the destructor unload what was loaded or taken over.
//
// Every request to the server is bounded (a few seconds at worst, a few
// milliseconds as a rule) and runs on the calling thread.
class EchoCanceller {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout { 3000 };
    // Loading sets up the WebRTC processing, which takes a moment longer.
    static constexpr std::chrono::milliseconds kLoadTimeout { 6000 };

    struct Settings {
        // The microphone and the speakers by their names in the sound
        // server; empty for the server's default source and sink.
        QString sourceMaster;
        QString sinkMaster;
        QString sinkName = QStringLiteral("tellwick_echo_sink");
        QString sourceName = QStringLiteral("tellwick_echo_source");
    };

    EchoCanceller();
    explicit EchoCanceller(Settings settings);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Loads the canceller, or takes over the one an earlier run left with
    // the same arguments. False with one sentence in `error` that a user can
    // act on when it cannot; nothing of ours is loaded then.
    bool start(QString* error);
    // Unloads what start() loaded or took over; a module of that number
    // that is no longer ours (the server restarted since) is left alone.
    void stop();

    bool running() const { return m_module != kNoModule; }
    // Where the voice plays and the watch listens while running.
    QString sinkName() const { return m_settings.sinkName; }
    QString sourceName() const { return m_settings.sourceName; }
    // What the voice plays, as the sound server lets it be recorded.
    QString voiceMonitorName() const { return m_settings.sinkName + QStringLiteral(".monitor"); }
    // The masters as the server names them, known while running.
    QString sourceMaster() const { return m_sourceMaster; }
    QString sinkMaster() const { return m_sinkMaster; }
    // The module's number in the server, while running.
    uint32_t module() const { return m_module; }
    // True when start() took over a module an earlier run had left.
    bool tookOver() const { return m_tookOver; }

    // Unloads a canceller of ours that an earlier run left behind, for a
    // daemon that no longer wants one. True when none is left.
    static bool removeLeftover(const Settings& settings, QString* error = nullptr);
    static bool removeLeftover(QString* error = nullptr) { return removeLeftover(Settings {}, error); }

    // The module's argument line for resolved master names.
    static QString arguments(const Settings& settings, const QString& sourceMaster, const QString& sinkMaster);
    // A name the sound server could give a device: letters, digits, dots,
    // dashes and underscores. Anything else is refused before it reaches
    // the module's argument line.
    static bool isDeviceName(const QString& name);

private:
    static constexpr uint32_t kNoModule = UINT32_MAX;

    Settings m_settings;
    uint32_t m_module = kNoModule;
    QString m_arguments;
    QString m_sourceMaster;
    QString m_sinkMaster;
    bool m_tookOver = false;
};

} // namespace voicestack
