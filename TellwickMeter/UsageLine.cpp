#include "TellwickMeter/UsageLine.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace meter {

namespace {

// The fields the meter reads, by where they sit in the line.
enum class Slot {
    None,
    Root,
    Type,
    Timestamp,
    RequestId,
    Cost,
    Message,
    MessageId,
    Model,
    Usage,
    Input,
    Output,
    CacheWrite,
    CacheRead,
    CacheSplit,
    Split5m,
    Split1h,
    Count
};

enum class Kind { Missing, String, Number, Object, Other, Null };

struct Capture {
    Kind kind = Kind::Missing;
    const char* begin = nullptr;
    const char* end = nullptr;
    bool escaped = false;
};

Slot childSlot(Slot parent, std::string_view key)
{
    switch (parent) {
    case Slot::Root:
        if (key == "type") return Slot::Type;
        if (key == "timestamp") return Slot::Timestamp;
        if (key == "requestId") return Slot::RequestId;
        if (key == "costUSD") return Slot::Cost;
        if (key == "message") return Slot::Message;
        return Slot::None;
    case Slot::Message:
        if (key == "id") return Slot::MessageId;
        if (key == "model") return Slot::Model;
        if (key == "usage") return Slot::Usage;
        return Slot::None;
    case Slot::Usage:
        if (key == "input_tokens") return Slot::Input;
        if (key == "output_tokens") return Slot::Output;
        if (key == "cache_creation_input_tokens") return Slot::CacheWrite;
        if (key == "cache_read_input_tokens") return Slot::CacheRead;
        if (key == "cache_creation") return Slot::CacheSplit;
        return Slot::None;
    case Slot::CacheSplit:
        if (key == "ephemeral_5m_input_tokens") return Slot::Split5m;
        if (key == "ephemeral_1h_input_tokens") return Slot::Split1h;
        return Slot::None;
    default:
        return Slot::None;
    }
}

// Bytes that end the fast run through a string: the quote, the backslash
// and the control characters JSON forbids inside strings.
struct StringStops {
    bool stop[256] {};
    constexpr StringStops()
    {
        for (int c = 0; c < 0x20; ++c)
            stop[c] = true;
        stop[int('"')] = true;
        stop[int('\\')] = true;
    }
};
constexpr StringStops kStops;

// A strict JSON reader over one line that keeps only the spans of the
// fields above. Nesting is capped so that a hostile line cannot exhaust the
// stack; such a line is simply malformed.
class LineReader {
public:
    LineReader(const char* begin, const char* end)
        : m_p(begin)
        , m_end(end)
    {
    }

    bool readDocument()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '{')
            return false;
        if (!readValue(Slot::Root, 0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

    const Capture& at(Slot slot) const { return m_captures[int(slot)]; }

private:
    static constexpr int kMaxDepth = 256;

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
            ++m_p;
    }

    bool readString(const char*& begin, const char*& end, bool& escaped)
    {
        // m_p is on the opening quote.
        ++m_p;
        begin = m_p;
        escaped = false;
        for (;;) {
            while (m_p != m_end && !kStops.stop[static_cast<unsigned char>(*m_p)])
                ++m_p;
            if (m_p == m_end)
                return false;
            const char c = *m_p;
            if (c == '"') {
                end = m_p;
                ++m_p;
                return true;
            }
            if (c != '\\')
                return false; // a raw control character
            escaped = true;
            ++m_p;
            if (m_p == m_end)
                return false;
            switch (*m_p) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                ++m_p;
                break;
            case 'u':
                ++m_p;
                for (int i = 0; i < 4; ++i, ++m_p) {
                    if (m_p == m_end || !std::isxdigit(static_cast<unsigned char>(*m_p)))
                        return false;
                }
                break;
            default:
                return false;
            }
        }
    }

    bool readDigits()
    {
        const char* start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    bool readNumber()
    {
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '0')
            ++m_p;
        else if (!readDigits())
            return false;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!readDigits())
                return false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!readDigits())
                return false;
        }
        return true;
    }

    bool readWord(const char* word, std::size_t length)
    {
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    void capture(Slot slot, Kind kind, const char* begin, const char* end, bool escaped = false)
    {
        if (slot != Slot::None)
            m_captures[int(slot)] = Capture { kind, begin, end, escaped };
    }

    bool readValue(Slot slot, int depth)
    {
        if (m_p == m_end)
            return false;
        const char* start = m_p;
        switch (*m_p) {
        case '{':
            capture(slot, Kind::Object, start, start);
            return readObject(slot, depth + 1);
        case '[':
            capture(slot, Kind::Other, start, start);
            return readArray(depth + 1);
        case '"': {
            const char* begin = nullptr;
            const char* end = nullptr;
            bool escaped = false;
            if (!readString(begin, end, escaped))
                return false;
            capture(slot, Kind::String, begin, end, escaped);
            return true;
        }
        case 't':
            capture(slot, Kind::Other, start, start);
            return readWord("true", 4);
        case 'f':
            capture(slot, Kind::Other, start, start);
            return readWord("false", 5);
        case 'n':
            capture(slot, Kind::Null, start, start);
            return readWord("null", 4);
        default:
            if (*m_p != '-' && (*m_p < '0' || *m_p > '9'))
                return false;
            if (!readNumber())
                return false;
            capture(slot, Kind::Number, start, m_p);
            return true;
        }
    }

    bool readObject(Slot slot, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p; // '{'
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            if (m_p == m_end || *m_p != '"')
                return false;
            const char* keyBegin = nullptr;
            const char* keyEnd = nullptr;
            bool escaped = false;
            if (!readString(keyBegin, keyEnd, escaped))
                return false;
            // Keys the meter reads never need escapes; an escaped key is
            // some other key as far as the meter is concerned.
            const Slot child = (slot == Slot::None || escaped)
                ? Slot::None
                : childSlot(slot, std::string_view(keyBegin, std::size_t(keyEnd - keyBegin)));
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            if (!readValue(child, depth))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ',') {
                ++m_p;
                skipSpace();
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            return false;
        }
    }

    bool readArray(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p; // '['
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            if (!readValue(Slot::None, depth))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ',') {
                ++m_p;
                skipSpace();
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            return false;
        }
    }

    const char* m_p;
    const char* m_end;
    Capture m_captures[int(Slot::Count)] {};
};

void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

unsigned hex4(const char* p)
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') value |= unsigned(c - 'a' + 10);
        else value |= unsigned(c - 'A' + 10);
    }
    return value;
}

// The reader has already checked every escape, so this only decodes. A
// lone surrogate becomes U+FFFD.
std::string unescape(const char* p, const char* end)
{
    std::string out;
    out.reserve(std::size_t(end - p));
    while (p < end) {
        if (*p != '\\') {
            out += *p++;
            continue;
        }
        ++p;
        const char c = *p++;
        switch (c) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned code = hex4(p);
            p += 4;
            if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const unsigned low = hex4(p + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    p += 6;
                }
            }
            if (code >= 0xD800 && code < 0xE000)
                code = 0xFFFD;
            appendUtf8(out, code);
            break;
        }
        default: out += c; break;
        }
    }
    return out;
}

std::string text(const Capture& capture)
{
    if (capture.escaped)
        return unescape(capture.begin, capture.end);
    return std::string(capture.begin, std::size_t(capture.end - capture.begin));
}

// A token count: a plain whole number no larger than 2^53, so that sums stay
// exact in a double as well.
bool readCount(const Capture& capture, qint64& out, bool required)
{
    if (capture.kind == Kind::Missing)
        return !required;
    if (capture.kind != Kind::Number)
        return false;
    const std::size_t length = std::size_t(capture.end - capture.begin);
    if (length == 0 || length > 16 || (length > 1 && capture.begin[0] == '0'))
        return false;
    qint64 value = 0;
    for (const char* p = capture.begin; p != capture.end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    if (value > (qint64(1) << 53))
        return false;
    out = value;
    return true;
}

int digits(const char* p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar, counting in 400-year eras so that no table is needed.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)))
        return 29;
    return kDays[month - 1];
}

} // namespace

std::optional<qint64> parseIsoTimestamp(std::string_view value)
{
    // YYYY-MM-DDTHH:MM:SS, then an optional fraction, then Z or +HH:MM.
    if (value.size() < 20)
        return std::nullopt;
    const char* p = value.data();
    const char* end = p + value.size();
    const int year = digits(p, 4);
    const int month = digits(p + 5, 2);
    const int day = digits(p + 8, 2);
    const int hour = digits(p + 11, 2);
    const int minute = digits(p + 14, 2);
    const int second = digits(p + 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 60 || p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != 't' && p[10] != ' ')
        || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    if (day > daysInMonth(year, month))
        return std::nullopt;
    p += 19;
    qint64 millis = 0;
    if (p != end && *p == '.') {
        ++p;
        int scale = 100;
        const char* fraction = p;
        while (p != end && *p >= '0' && *p <= '9') {
            millis += (*p - '0') * scale;
            scale /= 10;
            ++p;
        }
        if (p == fraction)
            return std::nullopt;
    }
    qint64 offsetMinutes = 0;
    if (p != end && (*p == 'Z' || *p == 'z')) {
        ++p;
    } else if (p != end && (*p == '+' || *p == '-')) {
        const int sign = *p == '-' ? -1 : 1;
        ++p;
        const std::size_t left = std::size_t(end - p);
        int hours = -1;
        int minutes = -1;
        if (left == 5 && p[2] == ':') {
            hours = digits(p, 2);
            minutes = digits(p + 3, 2);
        } else if (left == 4) {
            hours = digits(p, 2);
            minutes = digits(p + 2, 2);
        }
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offsetMinutes = sign * (hours * 60 + minutes);
        p = end;
    } else {
        return std::nullopt;
    }
    if (p != end)
        return std::nullopt;
    const qint64 days = daysFromCivil(year, month, day);
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

LineVerdict parseUsageLine(std::string_view line, UsageRecord& out)
{
    // Most lines of a usage log are prompts and tool results without any
    // usage; looking for the key first spares them the full reading.
    static constexpr std::string_view kUsageKey = "\"usage\"";
    if (line.find(kUsageKey) == std::string_view::npos) {
        // Still tell a cut-off or broken line from a good one in the counts,
        // cheaply: a good line is an object.
        const auto first = line.find_first_not_of(" \t\r");
        const auto last = line.find_last_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] != '{' || line[last] != '}')
            return LineVerdict::Malformed;
        return LineVerdict::Ignored;
    }

    LineReader reader(line.data(), line.data() + line.size());
    if (!reader.readDocument())
        return LineVerdict::Malformed;

    const Capture& type = reader.at(Slot::Type);
    if (type.kind != Kind::String || std::string_view(type.begin, std::size_t(type.end - type.begin)) != "assistant"
        || type.escaped)
        return LineVerdict::Ignored;
    if (reader.at(Slot::Message).kind != Kind::Object || reader.at(Slot::Usage).kind != Kind::Object
        || reader.at(Slot::Model).kind != Kind::String)
        return LineVerdict::Ignored;

    // The agent writes turns of its own making (an error shown as a reply,
    // say) under this name; no request reached a model, so none is a turn.
    const Capture& model = reader.at(Slot::Model);
    if (std::string_view(model.begin, std::size_t(model.end - model.begin)) == "<synthetic>")
        return LineVerdict::Ignored;

    UsageRecord record;
    const Capture& timestamp = reader.at(Slot::Timestamp);
    if (timestamp.kind != Kind::String || timestamp.escaped)
        return LineVerdict::Malformed;
    const auto time = parseIsoTimestamp(std::string_view(timestamp.begin, std::size_t(timestamp.end - timestamp.begin)));
    if (!time)
        return LineVerdict::Malformed;
    record.timeMs = *time;

    if (!readCount(reader.at(Slot::Input), record.inputTokens, true)
        || !readCount(reader.at(Slot::Output), record.outputTokens, true)
        || !readCount(reader.at(Slot::CacheWrite), record.cacheWriteTokens, false)
        || !readCount(reader.at(Slot::CacheRead), record.cacheReadTokens, false))
        return LineVerdict::Malformed;

    const Capture& split = reader.at(Slot::CacheSplit);
    if (split.kind == Kind::Object) {
        if (!readCount(reader.at(Slot::Split5m), record.cacheWrite5m, false)
            || !readCount(reader.at(Slot::Split1h), record.cacheWrite1h, false))
            return LineVerdict::Malformed;
        record.hasCacheSplit = true;
    } else if (split.kind != Kind::Missing && split.kind != Kind::Null) {
        return LineVerdict::Malformed;
    }

    const Capture& cost = reader.at(Slot::Cost);
    if (cost.kind == Kind::Number) {
        double amount = 0;
        const auto result = std::from_chars(cost.begin, cost.end, amount);
        if (result.ec != std::errc() || result.ptr != cost.end || !std::isfinite(amount) || amount < 0)
            return LineVerdict::Malformed;
        record.costUsd = amount;
    } else if (cost.kind != Kind::Missing && cost.kind != Kind::Null) {
        return LineVerdict::Malformed;
    }

    // The identities only serve to spot a turn written twice; one of the
    // wrong type is no identity.
    const Capture& id = reader.at(Slot::MessageId);
    if (id.kind == Kind::String)
        record.messageId = text(id);
    const Capture& request = reader.at(Slot::RequestId);
    if (request.kind == Kind::String)
        record.requestId = text(request);
    record.model = text(model);
    out = std::move(record);
    return LineVerdict::Counted;
}

} // namespace meter
