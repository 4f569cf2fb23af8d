#pragma once

#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

namespace meter {

// What one assistant turn of an agent's usage log says it consumed.
struct UsageRecord {
    qint64 timeMs = 0; // UTC, milliseconds since the epoch
    std::string model;
    std::string messageId; // empty when the line has none
    std::string requestId; // empty when the line has none
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    // All cache writes; when the log splits them by lifetime, the split is
    // in cacheWrite5m and cacheWrite1h and anything left over counts as 5m.
    qint64 cacheWriteTokens = 0;
    qint64 cacheWrite5m = 0;
    qint64 cacheWrite1h = 0;
    bool hasCacheSplit = false;
    qint64 cacheReadTokens = 0;
    // The agent's own price for the turn, when it wrote one.
    std::optional<double> costUsd;
};

enum class LineVerdict {
    Counted, // a usage record came out
    Ignored, // valid, but not an assistant turn with usage and model
    Malformed, // not JSON, cut off, or a counted field of the wrong type
};

// Reads one line of a usage log (without its line feed). A line counts when
// it is a JSON object whose "type" is "assistant" and whose "message" holds a
// "usage" object and a "model" string. Token counts must be whole numbers
// from 0 to 2^53; the cache fields may be absent (0), input and output may
// not. "timestamp" must be an ISO 8601 date and time with a zone (Z or an
// offset). "costUSD" may be absent or null; otherwise it must be a finite
// amount of 0 or more. A line that breaks any of this yields Malformed and
// nothing else happens: one bad line never stops the reading of a file.
LineVerdict parseUsageLine(std::string_view line, UsageRecord& out);

// "2025-08-05T17:01:02.345Z" or "...+02:00" to UTC milliseconds; absent when
// the text is not such a date and time or names an impossible one.
std::optional<qint64> parseIsoTimestamp(std::string_view text);

} // namespace meter
