// The floor server's reply to a status request, as the overlay reads it.
#include "glow/StatusReply.h"

#include "platform/SmallFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const glow::FloorReading reading = glow::interpretStatusReply(platform::decodeUtf8Lossy(bytes));
    // Only a talking agent names itself, and agent ids never show as names.
    if (reading.label && reading.state != glow::VState::talking)
        std::abort();
    if (reading.label && reading.label->startsWith(QLatin1StringView("agent-")))
        std::abort();
    return 0;
}
