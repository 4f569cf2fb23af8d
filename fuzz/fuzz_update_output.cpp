// The update script's `check` and `fetch` output.
#include "Tellwick/updates/UpdateOutput.h"
#include "Tellwick/common/ToolText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    tellwick::classifyUpdateCheck(output);
    if (const auto version = tellwick::extractQuotedValue(output, QStringLiteral("version"))) {
        if (version->contains(QLatin1Char('"')))
            std::abort();
    }
    // Any path "exists" when its length is odd: no file system involved.
    const auto path = tellwick::verifiedUpdatePath(output, [](const QString& p) { return p.size() % 2 == 1; });
    if (path && (path->size() % 2 == 0 || path->contains(QLatin1Char('\n'))))
        std::abort();
    return 0;
}
