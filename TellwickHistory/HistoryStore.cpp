#include "TellwickHistory/HistoryStore.h"

#include "TellwickHistory/HistoryLineParser.h"
#include "TellwickHistory/ShownText.h"
#include "platform/RegularFile.h"
#include "platform/SmallFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <thread>

namespace history::HistoryStore {

namespace {

// Strict UTF-8: the history is rejected whole when any byte sequence is invalid.
bool isUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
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

// What the viewer keeps of a parsed line. The texts that are only ever shown
// are clipped to what can be shown, so a line of megabytes costs no more
// memory or layout than a long one; the ids, which go to the reply script,
// stay whole.
void keep(Utterance& u, const QSet<QString>& heard)
{
    u.heard = heard.contains(u.id);
    for (QString* shown : { &u.text, &u.label, &u.workingOn, &u.session }) {
        if (shown->size() > ShownText::kMaxLength)
            *shown = ShownText::clipped(*shown);
    }
}

// Parses whole lines; false as soon as one is not UTF-8.
class LineSink {
public:
    explicit LineSink(const QSet<QString>& heard)
        : m_heard(heard)
    {
    }

    bool take(QByteArrayView line)
    {
        if (line.isEmpty())
            return true;
        if (!isUtf8(line))
            return false;
        Utterance u;
        if (m_parser.parse(line, u)) {
            keep(u, m_heard);
            m_items.append(std::move(u));
        }
        return true;
    }

    // Splits a block at line feeds; the unfinished tail waits for the next block.
    bool feed(QByteArrayView block, QByteArray& tail, bool last)
    {
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = block.indexOf('\n', start);
            if (end < 0)
                break;
            if (!tail.isEmpty()) {
                tail.append(block.sliced(start, end - start));
                const bool ok = take(tail);
                tail.clear();
                if (!ok)
                    return false;
            } else if (!take(block.sliced(start, end - start))) {
                return false;
            }
            start = end + 1;
        }
        tail.append(block.sliced(start));
        if (last) {
            const bool ok = take(tail);
            tail.clear();
            return ok;
        }
        return true;
    }

    QList<Utterance>& items() { return m_items; }

private:
    const QSet<QString>& m_heard;
    HistoryLineParser m_parser;
    QList<Utterance> m_items;
};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Reads [from, to) of the file in blocks, never the whole of it at once.
bool readRange(const platform::RegularFile& file, qint64 from, qint64 to, LineSink& sink)
{
    QByteArray block(qsizetype(std::min<qint64>(1 << 20, std::max<qint64>(to - from, 1))), Qt::Uninitialized);
    QByteArray tail;
    qint64 at = from;
    while (at < to) {
        const qint64 want = std::min<qint64>(block.size(), to - at);
        const qint64 got = file.readAt(at, block.data(), want);
        if (got <= 0)
            return false;
        at += got;
        if (!sink.feed(QByteArrayView(block.constData(), got), tail, at >= to))
            return false;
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

void newestFirst(QList<Utterance>& items)
{
    // The history is appended as it is spoken, so it is nearly always in
    // time order already: then reversing it, and putting each run of equal
    // times back in file order, sorts it without a second copy in memory.
    const bool chronological = std::is_sorted(items.begin(), items.end(),
                                              [](const Utterance& a, const Utterance& b) { return a.ts < b.ts; });
    if (!chronological) {
        // Equal times keep their order in the file.
        std::stable_sort(items.begin(), items.end(), [](const Utterance& a, const Utterance& b) { return a.ts > b.ts; });
        return;
    }
    std::reverse(items.begin(), items.end());
    for (auto run = items.begin(); run != items.end();) {
        auto end = std::find_if(run, items.end(), [&](const Utterance& u) { return u.ts != run->ts; });
        std::reverse(run, end);
        run = end;
    }
}

} // namespace

QSet<QString> parseHeard(const QByteArray& json)
{
    QSet<QString> heard;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return heard;
    for (const QJsonValue& item : document.array()) {
        if (item.isString())
            heard.insert(item.toString());
    }
    return heard;
}

QSet<QString> loadHeard(const HistoryPaths& paths)
{
    const std::optional<QByteArray> json = platform::readSmallFile(paths.heardPath(), kMaxHeardBytes);
    return json ? parseHeard(*json) : QSet<QString>();
}

std::optional<Utterance> parseLine(QByteArrayView line, const QSet<QString>& heard)
{
    if (!isUtf8(line))
        return std::nullopt;
    HistoryLineParser parser;
    Utterance u;
    if (!parser.parse(line, u))
        return std::nullopt;
    keep(u, heard);
    return u;
}

QList<Utterance> parseHistory(QByteArrayView jsonLines, const QSet<QString>& heard)
{
    if (jsonLines.startsWith(QByteArrayView(kByteOrderMark, 3)))
        jsonLines = jsonLines.sliced(3);
    LineSink sink(heard);
    QByteArray tail;
    if (!sink.feed(jsonLines, tail, true))
        return {};
    newestFirst(sink.items());
    return std::move(sink.items());
}

QList<Utterance> load(const HistoryPaths& paths, qint64 maxBytes)
{
    const QSet<QString> heard = loadHeard(paths);
    const std::optional<platform::RegularFile> file = platform::RegularFile::open(paths.logPath());
    if (!file)
        return {};
    const qint64 size = file->size();
    const qint64 from = firstLine(*file, maxBytes);
    // Two halves, split at a line start, read and parsed side by side.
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
    QList<Utterance>& items = first.items();
    items.append(std::move(second.items()));
    newestFirst(items);
    return std::move(items);
}

} // namespace history::HistoryStore
