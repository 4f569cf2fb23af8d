#pragma once

#include "voicestack/floor/Listening.h"
#include "voicestack/listen/Dictation.h"
#include "voicestack/listen/LiveTranscriptWriter.h"
#include "voicestack/speech/VoiceConfig.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace voicestack {

class Recognizer;
class SoundSource;

// The daemon's listening: one dictation at a time, on a thread of its own,
// from the microphone through the recognizer voice.json chooses into the
// live transcript file.
//
// PocketSphinx takes most of a second and about 100 MB to load its model.
// It is loaded when an agent begins to speak (prepare()), since that is when
// the user is likely to cut in, so that a barge hears from its first moment;
// and it is let go after a while without speech, so that an idle daemon
// stays small. A recognizer is chosen again when voice.json names another.
class Listener : public QObject, public Listening {
    Q_OBJECT
public:
    using ConfigSource = std::function<VoiceConfig()>;
    using RecognizerFactory = std::function<std::unique_ptr<Recognizer>(const VoiceConfig&, QString* note)>;
    // Makes the sound source of one dictation, on the listening thread.
    using SourceFactory = std::function<std::unique_ptr<SoundSource>(const QString& sourceName)>;

    struct Options {
        ConfigSource config;          // default: VoiceConfig::load()
        RecognizerFactory recognizer; // default: RecognizerChoice::choose()
        SourceFactory source;         // default: the sound server's Microphone
        QString transcriptPath;       // default: LiveTranscriptWriter::defaultPath()
        // How long a loaded model is kept without a dictation or a voice.
        std::chrono::milliseconds keepLoaded = std::chrono::minutes(10);
        // The dictation's limits; its silence comes from voice.json.
        DictationSettings limits;
    };

    Listener();
    explicit Listener(Options options, QObject* parent = nullptr);
    // Clears a dictation still running and waits for the thread.
    ~Listener() override;

    void prepare() override;
    bool start(Done done) override;
    void stop() override;
    void clear() override;
    Readiness readiness() const override;

    // True while a recognizer is held (for tests of the keeping).
    bool holdsRecognizer() const;

private:
    void onWorker(std::function<void()> job);
    // On the listening thread.
    Recognizer* recognizerFor(const VoiceConfig& config);
    void dictate(const VoiceConfig& config, Done done);
    void letGo();

    Options m_options;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread
    QTimer m_keep;
    bool m_running = false; // main thread

    // Only on the listening thread.
    std::unique_ptr<Recognizer> m_recognizer;
    QStringList m_recognizerKey;
    LiveTranscriptWriter m_writer;

    mutable std::mutex m_mutex;
    Dictation* m_current = nullptr;
    bool m_stopAsked = false;
    bool m_clearAsked = false;
    bool m_holds = false;
};

} // namespace voicestack
