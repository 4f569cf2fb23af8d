#include "TellwickHistory/HistoryLineParser.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace history {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool HistoryLineParser::isUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Most of a history is ASCII: eight bytes at a time while none has
        // its high bit set.
        quint64 word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned int code = 0;
        if ((*p & 0xE0) == 0xC0) {
            extra = 1;
            code = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            extra = 2;
            code = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            extra = 3;
            code = *p & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        static constexpr unsigned int smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

const HistoryLineParser::Field* HistoryLineParser::fieldNamed(QByteArrayView utf8)
{
    // The texts that repeat from line to line are shared; the utterance's
    // own text rarely repeats, so it is not.
    static constexpr Field fields[] = {
        { QLatin1StringView("id"), Field::Id, &Utterance::id, Id },
        { QLatin1StringView("ts"), Field::Time, nullptr, 0 },
        { QLatin1StringView("agent_id"), Field::SharedText, &Utterance::agentId, AgentId },
        { QLatin1StringView("label"), Field::SharedText, &Utterance::label, Label },
        { QLatin1StringView("working_on"), Field::SharedText, &Utterance::workingOn, WorkingOn },
        { QLatin1StringView("session"), Field::SharedText, &Utterance::session, Session },
        { QLatin1StringView("text"), Field::Text, &Utterance::text, Text },
        { QLatin1StringView("clips"), Field::Clips, nullptr, Clips },
    };
    // The names are ASCII, which reads the same in UTF-8 and Latin-1.
    for (const Field& field : fields) {
        if (utf8 == QByteArrayView(field.name.data(), field.name.size()))
            return &field;
    }
    return nullptr;
}

const HistoryLineParser::Field* HistoryLineParser::fieldNamed(const QString& name)
{
    // A name that is not ASCII is none of the utterance's keys.
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return nullptr;
    }
    return fieldNamed(QByteArrayView(name.toLatin1()));
}

void HistoryLineParser::spaces()
{
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
        ++m_at;
}

const QString& HistoryLineParser::shared(const QString& text)
{
    if (m_shared.size() > 4096)
        m_shared.clear(); // many distinct values: sharing does not pay
    auto it = m_shared.constFind(text);
    if (it == m_shared.constEnd())
        it = m_shared.insert(text, text);
    return *it;
}

bool HistoryLineParser::literal(const char* word)
{
    const size_t length = std::strlen(word);
    if (size_t(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0)
        return false;
    m_at += length;
    return true;
}

bool HistoryLineParser::number(double* out)
{
    // The JSON grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    const char* start = m_at;
    const char* p = m_at;
    if (p < m_end && *p == '-')
        ++p;
    if (p < m_end && *p == '0') {
        ++p;
    } else if (p < m_end && *p >= '1' && *p <= '9') {
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    } else {
        return false;
    }
    if (p < m_end && *p == '.') {
        ++p;
        if (p >= m_end || *p < '0' || *p > '9')
            return false;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p >= m_end || *p < '0' || *p > '9')
            return false;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    m_at = p;
    double value = 0;
    const auto result = std::from_chars(start, p, value);
    // A number beyond what a double holds makes the line unreadable, as it
    // does for Qt's own JSON reader.
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    if (out)
        *out = value;
    return true;
}

bool HistoryLineParser::string(QString* out)
{
    if (m_at >= m_end || *m_at != '"')
        return false;
    ++m_at;
    const char* start = m_at;
    // The common case first: no escapes, only valid characters up to the
    // quote. Eight bytes at a time while none of them is a quote, a
    // backslash or a control character, then byte by byte.
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kHighs = 0x8080808080808080ull;
    const auto hasZeroByte = [](quint64 v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    while (m_end - m_at >= 8) {
        quint64 word;
        std::memcpy(&word, m_at, 8);
        // Each test may report a byte that is not there (a borrow carried up
        // from a lower byte) but never misses one: the byte loop decides.
        if (hasZeroByte(word ^ (kOnes * '"')) || hasZeroByte(word ^ (kOnes * '\\'))
            || ((word - kOnes * 0x20) & ~word & kHighs) != 0)
            break;
        m_at += 8;
    }
    while (m_at < m_end && *m_at != '"' && *m_at != '\\' && static_cast<unsigned char>(*m_at) >= 0x20)
        ++m_at;
    if (m_at < m_end && *m_at == '"') {
        if (out)
            *out = QString::fromUtf8(start, m_at - start);
        ++m_at;
        return true;
    }
    // Escapes: decode into a UTF-8 buffer, then convert once.
    QByteArray decoded(start, m_at - start);
    while (m_at < m_end) {
        const char c = *m_at;
        if (c == '"') {
            ++m_at;
            if (out)
                *out = QString::fromUtf8(decoded);
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return false; // control characters must be escaped
        if (c != '\\') {
            decoded.append(c);
            ++m_at;
            continue;
        }
        if (++m_at >= m_end)
            return false;
        const char e = *m_at++;
        switch (e) {
        case '"': decoded.append('"'); break;
        case '\\': decoded.append('\\'); break;
        case '/': decoded.append('/'); break;
        case 'b': decoded.append('\b'); break;
        case 'f': decoded.append('\f'); break;
        case 'n': decoded.append('\n'); break;
        case 'r': decoded.append('\r'); break;
        case 't': decoded.append('\t'); break;
        case 'u': {
            auto hex4 = [this](char32_t& value) {
                if (m_end - m_at < 4)
                    return false;
                value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_at[i]);
                    if (digit < 0)
                        return false;
                    value = value * 16 + char32_t(digit);
                }
                m_at += 4;
                return true;
            };
            char32_t code = 0;
            if (!hex4(code))
                return false;
            if (code >= 0xD800 && code <= 0xDBFF && m_end - m_at >= 6 && m_at[0] == '\\' && m_at[1] == 'u') {
                const char* back = m_at;
                m_at += 2;
                char32_t low = 0;
                if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                else
                    m_at = back;
            }
            // A lone surrogate cannot be UTF-8: it becomes U+FFFD.
            if (code >= 0xD800 && code <= 0xDFFF)
                code = 0xFFFD;
            decoded.append(QString::fromUcs4(&code, 1).toUtf8());
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

template <typename Element>
bool HistoryLineParser::list(char close, Element element)
{
    // The opening bracket is behind us; elements until `close`, separated by
    // commas, with no comma after the last.
    spaces();
    if (m_at < m_end && *m_at == close) {
        ++m_at;
        return true;
    }
    for (;;) {
        spaces();
        if (!element())
            return false;
        spaces();
        if (m_at >= m_end)
            return false;
        const char next = *m_at++;
        if (next == ',')
            continue;
        return next == close;
    }
}

bool HistoryLineParser::memberField(const Field*& field)
{
    // A name without escapes, as nearly every one is, is looked up from its
    // bytes: no text is made for it.
    if (m_at >= m_end || *m_at != '"')
        return false;
    const char* start = m_at + 1;
    const char* p = start;
    while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
        ++p;
    if (p < m_end && *p == '"') {
        field = fieldNamed(QByteArrayView(start, p - start));
        m_at = p + 1;
        spaces();
        if (m_at >= m_end || *m_at++ != ':')
            return false;
        spaces();
        return true;
    }
    QString name;
    if (!memberName(&name))
        return false;
    field = fieldNamed(name);
    return true;
}

bool HistoryLineParser::memberName(QString* name)
{
    if (!string(name))
        return false;
    spaces();
    if (m_at >= m_end || *m_at++ != ':')
        return false;
    spaces();
    return true;
}

bool HistoryLineParser::skipValue(int depth)
{
    if (depth > kMaxDepth || m_at >= m_end)
        return false;
    switch (*m_at) {
    case '"':
        return string(nullptr);
    case '{':
        ++m_at;
        return list('}', [&] { return memberName(nullptr) && skipValue(depth + 1); });
    case '[':
        ++m_at;
        return list(']', [&] { return skipValue(depth + 1); });
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    default:
        return number(nullptr);
    }
}

bool HistoryLineParser::member(const Field* field, Utterance& out, bool& haveId)
{
    const bool isString = m_at < m_end && *m_at == '"';
    if (!field)
        return skipValue(1);
    // A later occurrence of a key replaces an earlier one, also when its
    // value is of another type.
    const bool wanted = field->part == 0 || (m_parts & field->part) != 0;
    switch (field->kind) {
    case Field::Id:
        haveId = isString;
        return isString ? string(wanted ? &out.id : nullptr) : skipValue(1);
    case Field::Time: {
        const bool isNumber = m_at < m_end && (*m_at == '-' || (*m_at >= '0' && *m_at <= '9'));
        out.ts = 0;
        return isNumber ? number(&out.ts) : skipValue(1);
    }
    case Field::Text:
    case Field::SharedText: {
        if (!wanted)
            return skipValue(1);
        QString value;
        if (isString ? !string(&value) : !skipValue(1))
            return false;
        out.*field->text = field->kind == Field::SharedText ? shared(value) : value;
        return true;
    }
    case Field::Clips:
        return wanted ? clips(out.clips) : skipValue(1);
    }
    return false;
}

bool HistoryLineParser::clips(QStringList& out)
{
    out.clear();
    if (m_at >= m_end || *m_at != '[')
        return skipValue(1);
    ++m_at;
    // Kept only when every element is a string.
    bool allStrings = true;
    QStringList found;
    const bool ok = list(']', [&] {
        if (m_at < m_end && *m_at == '"') {
            QString clip;
            if (!string(&clip))
                return false;
            found.append(clip);
            return true;
        }
        allStrings = false;
        return skipValue(2);
    });
    if (ok && allStrings)
        out = std::move(found);
    return ok;
}

bool HistoryLineParser::object(Utterance& out)
{
    if (m_at >= m_end || *m_at != '{')
        return false;
    ++m_at;
    bool haveId = false;
    const bool ok = list('}', [&] {
        const Field* field = nullptr;
        return memberField(field) && member(field, out, haveId);
    });
    return ok && haveId;
}

bool HistoryLineParser::parse(QByteArrayView line, Utterance& out, unsigned parts)
{
    out = Utterance();
    m_parts = parts;
    m_at = line.data();
    m_end = line.data() + line.size();
    spaces();
    if (!object(out))
        return false;
    spaces();
    return m_at == m_end; // nothing may follow the object
}

bool HistoryLineParser::arrayStrings(QByteArrayView json, const std::function<void(const QString&)>& each)
{
    m_at = json.data();
    m_end = json.data() + json.size();
    spaces();
    if (m_at >= m_end || *m_at != '[')
        return false;
    ++m_at;
    const bool ok = list(']', [&] {
        if (m_at < m_end && *m_at == '"') {
            QString text;
            if (!string(&text))
                return false;
            each(text);
            return true;
        }
        return skipValue(1);
    });
    spaces();
    return ok && m_at == m_end;
}

} // namespace history
