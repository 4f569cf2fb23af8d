#include "voicestack/listen/EchoCanceller.h"

#include "voicestack/listen/PulseDevices.h"
#include "voicestack/speech/PulseConnection.h"

#include <QList>

namespace voicestack {

namespace {

const char kModule[] = "module-echo-cancel";
const char kSo[] = ", so speaking cannot interrupt the agents; the overlay's button still does.";

// The longest name the sound server gives a device.
constexpr qsizetype kLongestName = 128;

using Answer = PulseDevices::Answer;

QString because(const QString& cause)
{
    return cause + QLatin1String(kSo);
}

QString noAnswer()
{
    return because(QStringLiteral("The sound server does not answer"));
}

// A name as a sentence may quote it: on one line and of a readable length,
// whatever it was given as.
QString quoted(const QString& name)
{
    QString shown;
    for (const QChar c : name.left(kLongestName))
        shown.append(c.isPrint() ? c : QChar(u'?'));
    return shown;
}

bool fail(QString* error, const QString& sentence)
{
    if (error)
        *error = sentence;
    return false;
}

bool connect(PulseConnection& connection, QString* error)
{
    switch (connection.connect("Tellwick echo canceller")) {
    case PulseConnection::Status::Ready:
        return true;
    case PulseConnection::Status::NotRunning:
        return fail(error, because(QStringLiteral("The sound server is not running")));
    case PulseConnection::Status::NoAnswer:
        return fail(error, noAnswer());
    }
    return false;
}

// The modules that made a device of one of our names. A device of that name
// that some other module or driver made is no canceller of ours, and the
// names cannot be ours while it stands: `foreign` names it.
bool findOurs(PulseDevices& devices, const EchoCanceller::Settings& settings, QList<uint32_t>* modules, QString* foreign)
{
    PulseDevices::Device sink;
    PulseDevices::Device source;
    const Answer sinkAnswer = devices.sink(settings.sinkName, &sink);
    const Answer sourceAnswer = devices.source(settings.sourceName, &source);
    if (sinkAnswer == Answer::NoAnswer || sourceAnswer == Answer::NoAnswer)
        return false;
    for (const auto& [answer, device] : { std::pair { sinkAnswer, sink }, std::pair { sourceAnswer, source } }) {
        if (answer != Answer::Found || modules->contains(device.ownerModule))
            continue;
        PulseDevices::Module module;
        if (device.ownerModule != PulseDevices::kNone && devices.module(device.ownerModule, &module) == Answer::Found
            && module.name == QLatin1String(kModule)) {
            modules->append(device.ownerModule);
        } else if (foreign->isEmpty()) {
            *foreign = device.name;
        }
    }
    return true;
}

// The server answers an unload before it has taken the module's devices
// down, and a canceller loaded meanwhile would find its names taken: this
// waits until they are free.
bool unloadAll(PulseConnection& connection, PulseDevices& devices, const QList<uint32_t>& modules,
               const EchoCanceller::Settings& settings)
{
    if (modules.isEmpty())
        return true;
    for (const uint32_t module : modules) {
        if (devices.unload(module) == Answer::NoAnswer)
            return false;
    }
    return connection.runUntil(
        [&] {
            return devices.sink(settings.sinkName, nullptr) == Answer::Absent
                && devices.source(settings.sourceName, nullptr) == Answer::Absent;
        },
        EchoCanceller::kRequestTimeout, std::chrono::milliseconds(10));
}

} // namespace

EchoCanceller::EchoCanceller()
    : EchoCanceller(Settings {})
{
}

EchoCanceller::EchoCanceller(Settings settings)
    : m_settings(std::move(settings))
{
}

EchoCanceller::~EchoCanceller()
{
    stop();
}

bool EchoCanceller::isDeviceName(const QString& name)
{
    if (name.isEmpty() || name.size() > kLongestName)
        return false;
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                             || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                             || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

QString EchoCanceller::arguments(const Settings& settings, const QString& sourceMaster, const QString& sinkMaster)
{
    // WebRTC's canceller at 16 kHz mono, the format the watch records in;
    // the microphone's other channels add nothing to telling a voice from
    // the room. At 48 kHz it cost the same here and would keep the voice's
    // band above 8 kHz, but it heard the user over the voice less surely
    // (9 of 10 trials against 30 of 30). Its gain controls stay off:
    // the analog one would turn the user's microphone volume up and down,
    // and the digital one would move the level the watch's threshold is
    // measured against. Its noise suppression and high-pass filter stay on,
    // so a fan or a hum is not taken for a voice.
    return QStringLiteral("source_master=%1 sink_master=%2 source_name=%3 sink_name=%4 aec_method=webrtc "
                          "aec_args='analog_gain_control=0 digital_gain_control=0' rate=16000 channels=1 "
                          "source_properties='device.description=\"Tellwick microphone (echo-cancelled)\"' "
                          "sink_properties='device.description=\"Tellwick voice (echo-cancelled)\"'")
        .arg(sourceMaster, sinkMaster, settings.sourceName, settings.sinkName);
}

bool EchoCanceller::start(QString* error)
{
    if (running())
        return true;
    if (!isDeviceName(m_settings.sinkName) || !isDeviceName(m_settings.sourceName))
        return fail(error, because(QStringLiteral("The echo canceller's device names are not names the sound server takes")));
    if (!m_settings.sourceMaster.isEmpty() && !isDeviceName(m_settings.sourceMaster))
        return fail(error, because(QStringLiteral("The sound server has no microphone named \"%1\"").arg(quoted(m_settings.sourceMaster))));
    if (!m_settings.sinkMaster.isEmpty() && !isDeviceName(m_settings.sinkMaster))
        return fail(error, because(QStringLiteral("The sound server has no output named \"%1\"").arg(quoted(m_settings.sinkMaster))));

    PulseConnection connection;
    if (!connect(connection, error))
        return false;
    PulseDevices devices(connection, kRequestTimeout);

    QList<uint32_t> leftover;
    QString foreign;
    if (!findOurs(devices, m_settings, &leftover, &foreign))
        return fail(error, noAnswer());
    if (!foreign.isEmpty())
        return fail(error, because(QStringLiteral("The sound server already has a device named \"%1\" that is not "
                                                  "Tellwick's echo canceller")
                                       .arg(foreign)));

    // The masters: the ones named, else the server's defaults. The server
    // may have made a leftover canceller's own device its default (it does
    // when the other sources are only monitors); such a default goes with
    // the leftover, and the server picks another.
    PulseDevices::Defaults defaults;
    if (devices.defaults(&defaults) != Answer::Found)
        return fail(error, noAnswer());
    const auto isOurs = [&](const QString& name) { return name == m_settings.sinkName || name == m_settings.sourceName; };
    const bool defaultIsOurs = (m_settings.sourceMaster.isEmpty() && isOurs(defaults.source))
        || (m_settings.sinkMaster.isEmpty() && isOurs(defaults.sink));
    if (!leftover.isEmpty() && defaultIsOurs) {
        if (!unloadAll(connection, devices, leftover, m_settings) || devices.defaults(&defaults) != Answer::Found)
            return fail(error, noAnswer());
        leftover.clear();
    }
    const QString sourceWanted = m_settings.sourceMaster.isEmpty() ? defaults.source : m_settings.sourceMaster;
    const QString sinkWanted = m_settings.sinkMaster.isEmpty() ? defaults.sink : m_settings.sinkMaster;

    PulseDevices::Device sink;
    switch (sinkWanted.isEmpty() || isOurs(sinkWanted) ? Answer::Absent : devices.sink(sinkWanted, &sink)) {
    case Answer::Found:
        break;
    case Answer::NoAnswer:
        return fail(error, noAnswer());
    case Answer::Absent:
        if (m_settings.sinkMaster.isEmpty())
            return fail(error, because(QStringLiteral("The sound server has no output to play the voice on")));
        return fail(error, because(QStringLiteral("The sound server has no output named \"%1\"").arg(sinkWanted)));
    }
    PulseDevices::Device source;
    switch (sourceWanted.isEmpty() || isOurs(sourceWanted) ? Answer::Absent : devices.source(sourceWanted, &source)) {
    case Answer::Found:
        break;
    case Answer::NoAnswer:
        return fail(error, noAnswer());
    case Answer::Absent:
        if (m_settings.sourceMaster.isEmpty())
            return fail(error, because(QStringLiteral("The sound server has no microphone")));
        return fail(error, because(QStringLiteral("The sound server has no microphone named \"%1\"").arg(sourceWanted)));
    }
    // Without a microphone the default source is what the speakers play,
    // and there is no voice of the user's to hear in it.
    if (source.monitorOfSink == sink.index)
        return fail(error, because(QStringLiteral("The sound server has no microphone, only what the speakers play")));
    if (!isDeviceName(source.name) || !isDeviceName(sink.name))
        return fail(error, because(QStringLiteral("The sound server names its devices in a way the echo canceller cannot take")));

    const QString line = arguments(m_settings, source.name, sink.name);
    PulseDevices::Module module;
    if (leftover.size() == 1 && devices.module(leftover.first(), &module) == Answer::Found && module.argument == line) {
        m_module = leftover.first();
        m_tookOver = true;
    } else {
        if (!unloadAll(connection, devices, leftover, m_settings))
            return fail(error, noAnswer());
        uint32_t loaded = PulseDevices::kNone;
        switch (devices.load(QLatin1String(kModule), line, kLoadTimeout, &loaded)) {
        case Answer::Found:
            break;
        case Answer::NoAnswer:
            return fail(error, noAnswer());
        case Answer::Absent:
            return fail(error, because(QStringLiteral("The sound server could not start its echo canceller "
                                                      "(module-echo-cancel with the WebRTC method)")));
        }
        m_module = loaded;
        m_tookOver = false;
    }
    m_arguments = line;
    m_sourceMaster = source.name;
    m_sinkMaster = sink.name;

    // The server may have given a device of ours another name than the one
    // asked for; then it is not where the voice and the watch look for it.
    PulseDevices::Device ours;
    if (devices.sink(m_settings.sinkName, &ours) != Answer::Found || ours.ownerModule != m_module
        || devices.source(m_settings.sourceName, &ours) != Answer::Found || ours.ownerModule != m_module) {
        devices.unload(m_module);
        m_module = kNoModule;
        return fail(error, because(QStringLiteral("The sound server's echo canceller did not come up under Tellwick's names")));
    }
    return true;
}

void EchoCanceller::stop()
{
    if (!running())
        return;
    const uint32_t loaded = m_module;
    m_module = kNoModule;
    m_tookOver = false;
    PulseConnection connection;
    if (!connect(connection, nullptr))
        return;
    PulseDevices devices(connection, kRequestTimeout);
    // Module numbers start again when the server restarts: only the module
    // that still carries our arguments is ours to unload.
    PulseDevices::Module module;
    if (devices.module(loaded, &module) == Answer::Found && module.name == QLatin1String(kModule)
        && module.argument == m_arguments)
        devices.unload(loaded);
}

bool EchoCanceller::removeLeftover(const Settings& settings, QString* error)
{
    PulseConnection connection;
    if (!connect(connection, error))
        return false;
    PulseDevices devices(connection, kRequestTimeout);
    QList<uint32_t> leftover;
    QString foreign;
    if (!findOurs(devices, settings, &leftover, &foreign) || !unloadAll(connection, devices, leftover, settings))
        return fail(error, noAnswer());
    return true;
}

} // namespace voicestack
