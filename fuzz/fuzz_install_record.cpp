// The voice stack's install record, ~/.tellwick/INSTALLED.json.
#include "Tellwick/core/CommandRunner.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tellwick::installRecordCli(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
