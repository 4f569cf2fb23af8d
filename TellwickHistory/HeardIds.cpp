#include "TellwickHistory/HeardIds.h"

#include "TellwickHistory/HistoryLineParser.h"

#include <QHash>
#include <QHashSeed>

#include <algorithm>

namespace history {

HeardIds::HeardIds(std::initializer_list<QString> ids)
{
    for (const QString& id : ids)
        m_hashes.push_back(hashOf(id));
    finish();
}

size_t HeardIds::hashOf(QStringView id)
{
    return qHash(id, QHashSeed::globalSeed());
}

void HeardIds::finish()
{
    std::sort(m_hashes.begin(), m_hashes.end());
    m_hashes.erase(std::unique(m_hashes.begin(), m_hashes.end()), m_hashes.end());
}

HeardIds HeardIds::parse(QByteArrayView json)
{
    if (!HistoryLineParser::isUtf8(json))
        return {};
    HeardIds heard;
    HistoryLineParser parser;
    if (!parser.arrayStrings(json, [&](const QString& id) { heard.m_hashes.push_back(hashOf(id)); }))
        return {};
    heard.finish();
    return heard;
}

bool HeardIds::contains(QStringView id) const
{
    return !m_hashes.empty() && std::binary_search(m_hashes.begin(), m_hashes.end(), hashOf(id));
}

} // namespace history
