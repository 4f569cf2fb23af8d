// The live transcript file, as the overlay reads it; then what the heads-up
// panel makes of it.
#include "glow/HudContent.h"
#include "glow/LiveTranscript.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const glow::LiveTranscript live = glow::decodeLiveTranscript(bytes, 1.8e9);
    const glow::HudContent content = glow::HudContent::from(live);
    // A tail never holds more than the text it came from, plus its "...".
    if (content.committedTail.size() > live.committed.size() + 3 || content.partialTail.size() > live.partial.size() + 3)
        std::abort();
    if (content.hasText != (!live.committed.isEmpty() || !live.partial.isEmpty()))
        std::abort();
    return 0;
}
