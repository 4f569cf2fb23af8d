// The tool's `status` output, as the console reads it.
#include "Tellwick/voice/FloorStatus.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const tellwick::FloorStatus status = tellwick::parseStatus(output);
    if (status.online == output.trimmed().isEmpty() || status.floorLine.isEmpty())
        std::abort();
    for (const QString& name : status.present) {
        if (name.isEmpty() || name.contains(QLatin1Char(',')))
            std::abort();
    }
    return 0;
}
