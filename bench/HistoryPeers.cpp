#include "HistoryPeers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#if TELLWICK_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif
#if TELLWICK_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void newestFirst(QList<history::Utterance>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const history::Utterance& a, const history::Utterance& b) { return a.ts > b.ts; });
}

// Calls `line` with each non-empty line of the bytes, without its newline.
template <typename Line>
void forEachLine(const QByteArray& bytes, Line line)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (end > start)
            line(bytes.constData() + start, end - start);
        start = end + 1;
    }
}

QList<history::Utterance> loadWithQt(const QString& path)
{
    const QByteArray bytes = readWhole(path);
    QList<history::Utterance> items;
    forEachLine(bytes, [&](const char* data, qsizetype size) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(data, size));
        if (!document.isObject())
            return;
        const QJsonObject o = document.object();
        history::Utterance u;
        u.id = o.value(QLatin1String("id")).toString();
        u.ts = o.value(QLatin1String("ts")).toDouble();
        u.agentId = o.value(QLatin1String("agent_id")).toString();
        u.label = o.value(QLatin1String("label")).toString();
        u.workingOn = o.value(QLatin1String("working_on")).toString();
        u.session = o.value(QLatin1String("session")).toString();
        u.text = o.value(QLatin1String("text")).toString();
        for (const QJsonValue& clip : o.value(QLatin1String("clips")).toArray())
            u.clips.append(clip.toString());
        items.append(std::move(u));
    });
    newestFirst(items);
    return items;
}

#if TELLWICK_HAVE_RAPIDJSON
QList<history::Utterance> loadWithRapidJson(const QString& path)
{
    QByteArray bytes = readWhole(path);
    QList<history::Utterance> items;
    rapidjson::Document document;
    // In place: the parser writes its strings into the buffer, one line at a time.
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (end > start) {
            bytes[end] = '\0';
            document.ParseInsitu(bytes.data() + start);
            if (!document.HasParseError() && document.IsObject()) {
                const auto text = [&](const char* key) {
                    const auto found = document.FindMember(key);
                    return found != document.MemberEnd() && found->value.IsString()
                        ? QString::fromUtf8(found->value.GetString(), qsizetype(found->value.GetStringLength()))
                        : QString();
                };
                history::Utterance u;
                u.id = text("id");
                const auto ts = document.FindMember("ts");
                u.ts = ts != document.MemberEnd() && ts->value.IsNumber() ? ts->value.GetDouble() : 0;
                u.agentId = text("agent_id");
                u.label = text("label");
                u.workingOn = text("working_on");
                u.session = text("session");
                u.text = text("text");
                const auto clips = document.FindMember("clips");
                if (clips != document.MemberEnd() && clips->value.IsArray()) {
                    for (const auto& clip : clips->value.GetArray()) {
                        if (clip.IsString())
                            u.clips.append(QString::fromUtf8(clip.GetString(), qsizetype(clip.GetStringLength())));
                    }
                }
                items.append(std::move(u));
            }
        }
        start = end + 1;
    }
    newestFirst(items);
    return items;
}
#endif

#if TELLWICK_HAVE_SIMDJSON
QList<history::Utterance> loadWithSimdjson(const QString& path)
{
    const simdjson::padded_string bytes = simdjson::padded_string::load(QFile::encodeName(path).toStdString());
    QList<history::Utterance> items;
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document_stream stream;
    if (parser.iterate_many(bytes).get(stream))
        return items;
    for (auto document : stream) {
        simdjson::ondemand::object o;
        if (document.get_object().get(o))
            continue;
        history::Utterance u;
        // Fields in any order: each lookup may restart from the object's start.
        const auto text = [&](const char* key) {
            std::string_view value;
            return o.find_field_unordered(key).get_string().get(value) ? QString()
                                                                       : QString::fromUtf8(value.data(), qsizetype(value.size()));
        };
        u.id = text("id");
        double ts = 0;
        if (!o.find_field_unordered("ts").get_double().get(ts))
            u.ts = ts;
        u.agentId = text("agent_id");
        u.label = text("label");
        u.workingOn = text("working_on");
        u.session = text("session");
        u.text = text("text");
        simdjson::ondemand::array clips;
        if (!o.find_field_unordered("clips").get_array().get(clips)) {
            for (auto clip : clips) {
                std::string_view value;
                if (!clip.get_string().get(value))
                    u.clips.append(QString::fromUtf8(value.data(), qsizetype(value.size())));
            }
        }
        items.append(std::move(u));
    }
    newestFirst(items);
    return items;
}
#endif

} // namespace

std::vector<HistoryPeer> historyPeers()
{
    std::vector<HistoryPeer> peers { { "Qt's QJsonDocument, line by line", loadWithQt } };
#if TELLWICK_HAVE_RAPIDJSON
    peers.push_back({ "RapidJSON, in place, line by line", loadWithRapidJson });
#endif
#if TELLWICK_HAVE_SIMDJSON
    peers.push_back({ "simdjson on demand, iterate_many", loadWithSimdjson });
#endif
    return peers;
}
