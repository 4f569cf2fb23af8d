// The heard file, read by the viewer's streaming reader and, for comparison,
// by Qt's JSON reader: the viewer's is never more lenient, and where both
// read an array they find the same ids.
#include "TellwickHistory/HeardIds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const history::HeardIds ours = history::HeardIds::parse(json);
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        if (!ours.isEmpty())
            std::abort(); // never more lenient than Qt's reader
        return 0;
    }
    // Qt lets some non-standard forms through (raw control characters in
    // strings) that ours refuses, and reads escapes of lone surrogates
    // differently on purpose: those are left to the unit tests.
    if (ours.isEmpty() || json.contains("\\u"))
        return 0;
    QSet<QString> theirs;
    for (const QJsonValue& item : document.array()) {
        if (item.isString())
            theirs.insert(item.toString());
    }
    if (ours.size() != theirs.size())
        std::abort();
    for (const QString& id : theirs) {
        if (!ours.contains(id))
            std::abort();
    }
    return 0;
}
