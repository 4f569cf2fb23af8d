#include "TellwickHistory/HistoryStore.h"

#include "TellwickHistory/HistoryLineParser.h"

#include <QFile>
#include <QFileInfo>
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
            u.heard = m_heard.contains(u.id);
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

// Reads [from, to) of the file in blocks, never the whole of it at once.
bool readRange(const QString& path, qint64 from, qint64 to, LineSink& sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QByteArray tail;
    qint64 at = from;
    while (at < to) {
        const qint64 want = std::min<qint64>(block.size(), to - at);
        const qint64 got = file.read(block.data(), want);
        if (got <= 0)
            return false;
        at += got;
        if (!sink.feed(QByteArrayView(block.constData(), got), tail, at >= to))
            return false;
    }
    return true;
}

// The first line start at or after the middle of the file.
qint64 splitPoint(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(size / 2))
        return size;
    qint64 at = size / 2;
    char chunk[4096];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got <= 0)
            return size;
        const void* newline = std::memchr(chunk, '\n', size_t(got));
        if (newline)
            return at + (static_cast<const char*>(newline) - chunk) + 1;
        at += got;
    }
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
    QFile file(paths.heardPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseHeard(file.readAll());
}

std::optional<Utterance> parseLine(QByteArrayView line, const QSet<QString>& heard)
{
    if (!isUtf8(line))
        return std::nullopt;
    HistoryLineParser parser;
    Utterance u;
    if (!parser.parse(line, u))
        return std::nullopt;
    u.heard = heard.contains(u.id);
    return u;
}

QList<Utterance> parseHistory(const QByteArray& jsonLines, const QSet<QString>& heard)
{
    LineSink sink(heard);
    QByteArray tail;
    if (!sink.feed(jsonLines, tail, true))
        return {};
    newestFirst(sink.items());
    return std::move(sink.items());
}

QList<Utterance> load(const HistoryPaths& paths)
{
    const QSet<QString> heard = loadHeard(paths);
    const QString path = paths.logPath();
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const qint64 size = info.size();
    // Two halves, split at a line start, read and parsed side by side.
    const qint64 split = size > (4 << 20) ? splitPoint(path, size) : size;
    LineSink first(heard);
    LineSink second(heard);
    bool secondOk = true;
    std::thread helper;
    if (split < size)
        helper = std::thread([&] { secondOk = readRange(path, split, size, second); });
    const bool firstOk = readRange(path, 0, split, first);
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
