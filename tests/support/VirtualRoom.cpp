#include "support/VirtualRoom.h"

#include "support/MonitorRecorder.h"

#include <QCoreApplication>

#include <algorithm>

namespace testing {

VirtualRoom::VirtualRoom()
{
    const QString suffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    const QString speakers = QStringLiteral("tw_speakers") + suffix;
    const QString room = QStringLiteral("tw_room") + suffix;
    const QString mouthAlone = QStringLiteral("tw_mouth_alone") + suffix;
    const QString mouth = QStringLiteral("tw_mouth") + suffix;
    const auto nullSink = [](const QString& name) {
        return QStringList { QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                             QStringLiteral("rate=48000"), QStringLiteral("norewinds=1") };
    };
    const bool made = load(nullSink(speakers)) && load(nullSink(room)) && load(nullSink(mouthAlone))
        && load({ QStringLiteral("module-loopback"), QStringLiteral("source=%1.monitor").arg(speakers),
                  QStringLiteral("sink=") + room, QStringLiteral("latency_msec=%1").arg(kEchoDelayMs),
                  QStringLiteral("source_dont_move=1"), QStringLiteral("sink_dont_move=1") })
        // One stream into both: the server keeps its two copies in step.
        && load({ QStringLiteral("module-combine-sink"), QStringLiteral("sink_name=") + mouth,
                  QStringLiteral("slaves=%1,%2").arg(room, mouthAlone) });
    if (!made)
        return;
    m_speakers = speakers;
    m_room = room;
    m_mouth = mouth;
    m_mouthAlone = mouthAlone;
}

VirtualRoom::~VirtualRoom()
{
    // The modules that use the sinks go before the sinks.
    std::for_each(m_modules.crbegin(), m_modules.crend(),
                  [](const QString& module) { pactl({ QStringLiteral("unload-module"), module }); });
}

bool VirtualRoom::load(const QStringList& arguments)
{
    bool ok = false;
    const QString module = pactl(QStringList { QStringLiteral("load-module") } + arguments, &ok);
    if (ok)
        m_modules.append(module);
    return ok;
}

} // namespace testing
