// The tool's `history show` output.
#include "Tellwick/voice/FloorStatus.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString summary = tellwick::parseHistorySummary(output);
    if (summary.contains(QLatin1Char('\n')) || summary.startsWith(QLatin1Char(' ')) || summary.endsWith(QLatin1Char('\t')))
        std::abort();
    return 0;
}
