#include "voicestack/listen/Listener.h"

#include "voicestack/listen/Microphone.h"
#include "voicestack/listen/Recognizer.h"
#include "voicestack/listen/RecognizerChoice.h"

#include <malloc.h>

namespace voicestack {

namespace {

LiveTranscriptWriter writerAt(const QString& path)
{
    return path.isEmpty() ? LiveTranscriptWriter() : LiveTranscriptWriter(path);
}

HeardWords heardFrom(const DictationResult& result)
{
    HeardWords heard;
    heard.text = result.text;
    heard.error = result.error;
    switch (result.end) {
    case DictationResult::End::Silence:
    case DictationResult::End::Stopped:
    case DictationResult::End::TimeLimit:
        heard.end = result.text.isEmpty() ? HeardWords::End::Nothing : HeardWords::End::Said;
        break;
    case DictationResult::End::Cleared:
    case DictationResult::End::NoSpeech:
        heard.end = HeardWords::End::Nothing;
        break;
    case DictationResult::End::Failed:
        // Words settled before the microphone or the recognizer gave out
        // were said all the same: they are sent, not lost.
        heard.end = result.text.isEmpty() ? HeardWords::End::Failed : HeardWords::End::Said;
        break;
    }
    return heard;
}

} // namespace

Listener::Listener()
    : Listener(Options {})
{
}

Listener::Listener(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_writer(writerAt(m_options.transcriptPath))
{
    if (!m_options.config)
        m_options.config = [] { return VoiceConfig::load(); };
    if (!m_options.recognizer)
        m_options.recognizer = [](const VoiceConfig& config, QString* note) { return RecognizerChoice::choose(config, note); };
    if (!m_options.source)
        m_options.source = [](const QString& name) { return std::make_unique<Microphone>(name); };

    m_thread.setObjectName(QStringLiteral("listen"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();

    m_keep.setSingleShot(true);
    m_keep.setInterval(m_options.keepLoaded);
    connect(&m_keep, &QTimer::timeout, this, [this] {
        if (!m_running)
            onWorker([this] { letGo(); });
    });
}

Listener::~Listener()
{
    clear();
    // The recognizer goes on the thread it ran on (a configured program is
    // a process of that thread), then the thread ends.
    onWorker([this] {
        letGo();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

void Listener::onWorker(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
}

void Listener::prepare()
{
    m_keep.start();
    onWorker([this, config = m_options.config()] {
        if (Recognizer* recognizer = recognizerFor(config)) {
            // The model loads while an agent speaks, at the priority of
            // everything else: at idle priority it waited for as long as
            // anything kept the processor busy (43 s beside two busy loops
            // on two cores), and a barge in that time waited with it.
            QString ignored;
            // A model that does not load says so when a dictation begins.
            recognizer->load(&ignored);
        }
    });
}

bool Listener::start(Done done)
{
    if (m_running)
        return false;
    m_running = true;
    m_keep.stop();
    {
        const std::lock_guard lock(m_mutex);
        m_stopAsked = false;
        m_clearAsked = false;
    }
    onWorker([this, config = m_options.config(), done = std::move(done)] { dictate(config, done); });
    return true;
}

void Listener::stop()
{
    const std::lock_guard lock(m_mutex);
    if (m_current)
        m_current->stop();
    else
        m_stopAsked = true;
}

void Listener::clear()
{
    const std::lock_guard lock(m_mutex);
    if (m_current)
        m_current->clear();
    else
        m_clearAsked = true;
}

Listening::Readiness Listener::readiness() const
{
    const VoiceConfig config = m_options.config();
    QString note;
    const std::unique_ptr<Recognizer> recognizer = m_options.recognizer(config, &note);
    Readiness readiness;
    readiness.engine = recognizer->name();
    const QString problem = recognizer->problem();
    readiness.ready = problem.isEmpty();
    readiness.detail = problem.isEmpty() ? note : problem;
    return readiness;
}

bool Listener::holdsRecognizer() const
{
    const std::lock_guard lock(m_mutex);
    return m_holds;
}

Recognizer* Listener::recognizerFor(const VoiceConfig& config)
{
    if (!m_recognizer || m_recognizerKey != config.listenCommand) {
        m_recognizer = m_options.recognizer(config, nullptr);
        m_recognizerKey = config.listenCommand;
        const std::lock_guard lock(m_mutex);
        m_holds = m_recognizer != nullptr;
    }
    return m_recognizer.get();
}

void Listener::dictate(const VoiceConfig& config, Done done)
{
    DictationSettings settings = m_options.limits;
    settings.silenceSeconds = config.silenceSeconds;
    DictationResult result;
    if (Recognizer* recognizer = recognizerFor(config)) {
        Dictation dictation(*recognizer, m_writer, settings);
        {
            const std::lock_guard lock(m_mutex);
            m_current = &dictation;
            if (m_clearAsked)
                dictation.clear();
            else if (m_stopAsked)
                dictation.stop();
        }
        const std::unique_ptr<SoundSource> source = m_options.source(settings.source);
        result = dictation.run(*source);
        const std::lock_guard lock(m_mutex);
        m_current = nullptr;
    } else {
        result.error = QStringLiteral("No speech recognizer could be set up.");
    }
    QMetaObject::invokeMethod(this, [this, heard = heardFrom(result), done] {
        m_running = false;
        m_keep.start();
        done(heard);
    }, Qt::QueuedConnection);
}

void Listener::letGo()
{
    const bool held = m_recognizer != nullptr;
    m_recognizer.reset();
    m_recognizerKey.clear();
    // The model's hundred megabytes were freed in many pieces; the C
    // library keeps such memory for the process unless asked to give it
    // back, and an idle daemon should be small.
    if (held)
        malloc_trim(0);
    const std::lock_guard lock(m_mutex);
    m_holds = false;
}

} // namespace voicestack
