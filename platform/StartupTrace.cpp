#include "platform/StartupTrace.h"

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace platform {

void traceStartup(const char* moment)
{
    static const bool enabled = qEnvironmentVariableIsSet("TELLWICK_TRACE_STARTUP");
    static QSet<QByteArray> seen;
    if (!enabled || seen.contains(moment))
        return;
    seen.insert(moment);
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "tellwick-trace: %s %lld\n", moment, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

} // namespace platform
