#include "TellwickHistory/HistoryStore.h"

#include "TellwickHistory/HistoryLineParser.h"
#include "TellwickHistory/ShownText.h"
#include "platform/RegularFile.h"
#include "platform/SmallFile.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace history::HistoryStore {

namespace {

// Indexes whole lines; false as soon as one is not UTF-8.
class LineSink {
public:
    explicit LineSink(const HeardIds& heard)
        : m_heard(heard)
        // Only what ordering, grouping and the heard mark need is decoded;
        // without heard ids, not even the id.
        , m_parts(HistoryLineParser::AgentId | HistoryLineParser::Label | (heard.isEmpty() ? 0u : unsigned(HistoryLineParser::Id)))
    {
    }

    bool take(QByteArrayView line, qint64 offset)
    {
        if (line.isEmpty())
            return true;
        if (!HistoryLineParser::isUtf8(line))
            return false;
        if (line.size() > std::numeric_limits<qint32>::max())
            return true; // beyond any history the viewer reads
        if (!m_parser.parse(line, m_utterance, m_parts))
            return true;
        HistoryIndex::Entry entry;
        entry.offset = offset;
        entry.ts = m_utterance.ts;
        entry.length = qint32(line.size());
        entry.check = HistoryIndex::checksum(line);
        entry.key = keyOf(m_utterance.label.isEmpty() ? m_utterance.agentId : ShownText::clipped(m_utterance.label));
        entry.heard = !m_heard.isEmpty() && m_heard.contains(m_utterance.id);
        m_entries.push_back(entry);
        return true;
    }

    // Splits a block that starts at `offset` at line feeds; the unfinished
    // tail waits for the next block.
    bool feed(QByteArrayView block, qint64 offset, bool last)
    {
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = block.indexOf('\n', start);
            if (end < 0)
                break;
            if (!m_tail.isEmpty()) {
                m_tail.append(block.sliced(start, end - start));
                const bool ok = take(m_tail, m_tailOffset);
                m_tail.clear();
                if (!ok)
                    return false;
            } else if (!take(block.sliced(start, end - start), offset + start)) {
                return false;
            }
            start = end + 1;
        }
        if (m_tail.isEmpty())
            m_tailOffset = offset + start;
        m_tail.append(block.sliced(start));
        if (last) {
            const bool ok = take(m_tail, m_tailOffset);
            m_tail.clear();
            return ok;
        }
        return true;
    }

    // Takes in the entries of the part of the file after this one.
    void append(LineSink& later)
    {
        std::vector<qint32> keys;
        keys.reserve(later.m_keys.size());
        for (const QString& key : later.m_keys)
            keys.push_back(keyOf(key));
        m_entries.reserve(m_entries.size() + later.m_entries.size());
        for (HistoryIndex::Entry entry : later.m_entries) {
            entry.key = keys[size_t(entry.key)];
            m_entries.push_back(entry);
        }
        later.m_entries = {};
    }

    std::vector<HistoryIndex::Entry>& entries() { return m_entries; }
    std::vector<QString>& keys() { return m_keys; }

private:
    qint32 keyOf(const QString& key)
    {
        auto found = m_keyIds.constFind(key);
        if (found == m_keyIds.constEnd()) {
            found = m_keyIds.insert(key, qint32(m_keys.size()));
            m_keys.push_back(key);
        }
        return *found;
    }

    const HeardIds& m_heard;
    const unsigned m_parts;
    HistoryLineParser m_parser;
    Utterance m_utterance;
    std::vector<HistoryIndex::Entry> m_entries;
    std::vector<QString> m_keys;
    QHash<QString, qint32> m_keyIds;
    QByteArray m_tail;
    qint64 m_tailOffset = 0;
};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Reads [from, to) of the file in blocks, never the whole of it at once.
bool readRange(const platform::RegularFile& file, qint64 from, qint64 to, LineSink& sink)
{
    QByteArray block(qsizetype(std::min<qint64>(1 << 20, std::max<qint64>(to - from, 1))), Qt::Uninitialized);
    qint64 at = from;
    while (at < to) {
        const qint64 want = std::min<qint64>(block.size(), to - at);
        const qint64 got = file.readAt(at, block.data(), want);
        if (got <= 0)
            return false;
        if (!sink.feed(QByteArrayView(block.constData(), got), at, at + got >= to))
            return false;
        at += got;
    }
    return true;
}

// The first line start at or after `from`; the end when no line starts there.
qint64 lineStart(const platform::RegularFile& file, qint64 from, qint64 end)
{
    if (from <= 0)
        return 0;
    // A line starts at `from` when the byte before it ends a line.
    qint64 at = from - 1;
    char chunk[4096];
    while (at < end) {
        const qint64 got = file.readAt(at, chunk, std::min<qint64>(sizeof chunk, end - at));
        if (got <= 0)
            return end;
        const void* newline = std::memchr(chunk, '\n', size_t(got));
        if (newline)
            return at + (static_cast<const char*>(newline) - chunk) + 1;
        at += got;
    }
    return end;
}

// Where reading starts: after a byte-order mark at the start of the file, or
// at the first whole line of the newest maxBytes of a larger file.
qint64 firstLine(const platform::RegularFile& file, qint64 maxBytes)
{
    const qint64 size = file.size();
    if (size > maxBytes)
        return lineStart(file, size - maxBytes, size);
    char start[3] = {};
    if (size >= 3 && file.readAt(0, start, 3) == 3 && std::memcmp(start, kByteOrderMark, 3) == 0)
        return 3;
    return 0;
}

void newestFirst(std::vector<HistoryIndex::Entry>& entries)
{
    using Entry = HistoryIndex::Entry;
    // The history is appended as it is spoken, so it is nearly always in
    // time order already: then reversing it, and putting each run of equal
    // times back in file order, sorts it in one pass.
    const bool chronological = std::is_sorted(entries.begin(), entries.end(),
                                              [](const Entry& a, const Entry& b) { return a.ts < b.ts; });
    if (!chronological) {
        // Equal times keep their order in the file.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.ts > b.ts; });
        return;
    }
    std::reverse(entries.begin(), entries.end());
    for (auto run = entries.begin(); run != entries.end();) {
        auto end = std::find_if(run, entries.end(), [&](const Entry& e) { return e.ts != run->ts; });
        std::reverse(run, end);
        run = end;
    }
}

} // namespace

HeardIds parseHeard(QByteArrayView json)
{
    return HeardIds::parse(json);
}

HeardIds loadHeard(const HistoryPaths& paths)
{
    const std::optional<QByteArray> json = platform::readSmallFile(paths.heardPath(), kMaxHeardBytes);
    return json ? parseHeard(*json) : HeardIds();
}

std::optional<Utterance> parseLine(QByteArrayView line, const HeardIds& heard)
{
    if (!HistoryLineParser::isUtf8(line))
        return std::nullopt;
    HistoryLineParser parser;
    Utterance u;
    if (!parser.parse(line, u))
        return std::nullopt;
    u.heard = heard.contains(u.id);
    ShownText::clipTexts(u);
    return u;
}

HistoryIndex indexBytes(QByteArray jsonLines, const HeardIds& heard)
{
    const qsizetype from = jsonLines.startsWith(QByteArrayView(kByteOrderMark, 3)) ? 3 : 0;
    LineSink sink(heard);
    if (!sink.feed(QByteArrayView(jsonLines).sliced(from), from, true))
        return {};
    newestFirst(sink.entries());
    return HistoryIndex(std::move(jsonLines), std::move(sink.entries()), std::move(sink.keys()));
}

HistoryIndex index(const HistoryPaths& paths, qint64 maxBytes)
{
    const HeardIds heard = loadHeard(paths);
    std::optional<platform::RegularFile> file = platform::RegularFile::open(paths.logPath());
    if (!file)
        return {};
    const qint64 size = file->size();
    const qint64 from = firstLine(*file, maxBytes);
    // Two halves, split at a line start, read and indexed side by side.
    const qint64 split = size - from > (4 << 20) ? lineStart(*file, from + (size - from) / 2, size) : size;
    LineSink first(heard);
    LineSink second(heard);
    bool secondOk = true;
    std::thread helper;
    if (split < size)
        helper = std::thread([&] { secondOk = readRange(*file, split, size, second); });
    const bool firstOk = readRange(*file, from, split, first);
    if (helper.joinable())
        helper.join();
    if (!firstOk || !secondOk)
        return {};
    first.append(second);
    newestFirst(first.entries());
    return HistoryIndex(std::move(*file), std::move(first.entries()), std::move(first.keys()));
}

QList<Utterance> utterancesOf(const HistoryIndex& index)
{
    QList<Utterance> items;
    items.reserve(index.size());
    for (qsizetype i = 0; i < index.size(); ++i) {
        if (std::optional<Utterance> u = index.read(i))
            items.append(std::move(*u));
    }
    return items;
}

QList<Utterance> parseHistory(QByteArrayView jsonLines, const HeardIds& heard)
{
    return utterancesOf(indexBytes(jsonLines.toByteArray(), heard));
}

QList<Utterance> load(const HistoryPaths& paths, qint64 maxBytes)
{
    return utterancesOf(index(paths, maxBytes));
}

} // namespace history::HistoryStore
