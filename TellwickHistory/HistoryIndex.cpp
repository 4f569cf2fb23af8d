#include "TellwickHistory/HistoryIndex.h"

#include "TellwickHistory/HistoryLineParser.h"
#include "TellwickHistory/ShownText.h"
#include "platform/RegularFile.h"

#include <cstring>

namespace history {

HistoryIndex::HistoryIndex() = default;

HistoryIndex::HistoryIndex(platform::RegularFile file, std::vector<Entry> entries, std::vector<QString> keys)
    : m_file(std::make_shared<const platform::RegularFile>(std::move(file)))
    , m_entries(std::move(entries))
    , m_keys(std::move(keys))
{
}

HistoryIndex::HistoryIndex(QByteArray bytes, std::vector<Entry> entries, std::vector<QString> keys)
    : m_bytes(std::move(bytes))
    , m_entries(std::move(entries))
    , m_keys(std::move(keys))
{
}

quint32 HistoryIndex::checksum(QByteArrayView line)
{
    // Eight bytes at a time, each word folded in with a multiply and a shift,
    // the length folded in first so that trailing zero bytes still count.
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
    quint64 hash = quint64(line.size()) * kMultiplier;
    const char* at = line.data();
    qsizetype left = line.size();
    for (; left >= 8; at += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 31;
    }
    quint64 word = 0;
    std::memcpy(&word, at, size_t(left));
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
    hash *= kMultiplier;
    return quint32(hash >> 32);
}

bool HistoryIndex::readLine(const Entry& entry, QByteArray& line) const
{
    line.resize(entry.length);
    if (!m_file) {
        if (entry.offset < 0 || entry.offset + entry.length > m_bytes.size())
            return false;
        std::memcpy(line.data(), m_bytes.constData() + entry.offset, size_t(entry.length));
        return true;
    }
    qint64 done = 0;
    while (done < entry.length) {
        // Short of the length only at the end of a file that is now shorter.
        const qint64 got = m_file->readAt(entry.offset + done, line.data() + done, entry.length - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

std::optional<Utterance> HistoryIndex::read(qsizetype i) const
{
    const Entry& e = entry(i);
    QByteArray line;
    if (!readLine(e, line) || checksum(line) != e.check)
        return std::nullopt;
    HistoryLineParser parser;
    Utterance u;
    if (!parser.parse(line, u))
        return std::nullopt;
    u.heard = e.heard;
    ShownText::clipTexts(u);
    return u;
}

std::optional<Utterance> HistoryIndex::utterance(qsizetype i) const
{
    // One place per index, spread by a multiplicative hash: the rows of a
    // window, which lie close together in the history, rarely share one.
    if (m_kept.empty())
        m_kept.resize(kKept);
    Kept& kept = m_kept[size_t((quint64(i) * 0x9E3779B97F4A7C15ull) >> 32) % kKept];
    if (kept.index == i)
        return kept.utterance;
    std::optional<Utterance> u = read(i);
    if (u)
        kept = { i, *u };
    return u;
}

} // namespace history
