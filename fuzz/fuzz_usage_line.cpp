// One line of an agent's usage log, as the meter reads it, then priced and
// booked the way the meter does.
#include "TellwickMeter/PriceTable.h"
#include "TellwickMeter/UsageLine.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    meter::UsageRecord record;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (meter::parseUsageLine(line, record) == meter::LineVerdict::Counted)
        meter::PriceTable::cost(record, nullptr);
    meter::parseIsoTimestamp(line);
    return 0;
}
