// One line of the history file, read by the viewer's own fast reader and,
// for comparison, by Qt's JSON reader: both must keep or skip the same lines
// and find the same values in them. The viewer's index, which decodes only
// a few values, must keep the same lines as a whole read, with those values.
#include "TellwickHistory/HistoryLineParser.h"
#include "TellwickHistory/HistoryStore.h"
#include "TellwickHistory/ShownText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

std::optional<history::Utterance> reference(const QByteArray& line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    if (!o.value("id").isString())
        return std::nullopt;
    auto text = [&](const char* key) { return o.value(QLatin1String(key)).isString() ? o.value(QLatin1String(key)).toString() : QString(); };
    history::Utterance u;
    u.id = text("id");
    u.ts = o.value("ts").isDouble() ? o.value("ts").toDouble() : 0;
    u.agentId = text("agent_id");
    // The texts that are only shown are kept clipped for display.
    u.label = history::ShownText::clipped(text("label"));
    u.workingOn = history::ShownText::clipped(text("working_on"));
    u.session = history::ShownText::clipped(text("session"));
    u.text = history::ShownText::clipped(text("text"));
    if (o.value("clips").isArray()) {
        for (const QJsonValue& clip : o.value("clips").toArray()) {
            if (!clip.isString()) {
                u.clips.clear();
                break;
            }
            u.clips.append(clip.toString());
        }
    }
    return u;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    if (line.contains('\n'))
        return 0; // one line at a time, as the file is read
    const auto ours = history::HistoryStore::parseLine(line, {});
    history::HistoryLineParser parser;
    history::Utterance indexed;
    const unsigned parts = history::HistoryLineParser::Id | history::HistoryLineParser::AgentId | history::HistoryLineParser::Label;
    history::Utterance whole;
    const bool kept = parser.parse(line, indexed, parts);
    if (kept != history::HistoryLineParser().parse(line, whole))
        std::abort();
    if (kept && (indexed.id != whole.id || indexed.ts != whole.ts || indexed.agentId != whole.agentId
                 || indexed.label != whole.label || !indexed.text.isEmpty() || !indexed.clips.isEmpty()))
        std::abort();
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    (void)utf8.decode(line);
    if (utf8.hasError()) {
        if (ours)
            std::abort(); // a line that is not UTF-8 is never kept
        return 0;
    }
    const auto theirs = reference(line);
    auto same = [](const history::Utterance& a, const history::Utterance& b) {
        const bool sameTs = a.ts == b.ts || (std::isnan(a.ts) && std::isnan(b.ts));
        return a.id == b.id && sameTs && a.agentId == b.agentId && a.label == b.label && a.workingOn == b.workingOn
            && a.session == b.session && a.text == b.text && a.clips == b.clips;
    };
    // Never more lenient than Qt's reader.
    if (ours && !theirs)
        std::abort();
    if (!theirs)
        return 0;
    // Qt lets some non-standard forms through (raw control characters in
    // strings, numbers like ".5"); what it read, written back as standard
    // JSON, must read the same with ours.
    // Escapes of lone surrogates are read differently on purpose (ours makes
    // them U+FFFD): lines with \u escapes are left to the unit tests.
    if (line.contains("\\u"))
        return 0;
    const QByteArray canonical = QJsonDocument::fromJson(line).toJson(QJsonDocument::Compact);
    const auto again = history::HistoryStore::parseLine(canonical, {});
    if (!again || !same(*again, *theirs))
        std::abort();
    if (ours && !same(*ours, *theirs))
        std::abort();
    return 0;
}
