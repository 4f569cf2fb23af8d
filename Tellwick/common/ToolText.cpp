#include "Tellwick/common/ToolText.h"

namespace tellwick {

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

std::optional<QString> extractQuotedValue(const QString& text, const QString& key)
{
    const QChar quote = QLatin1Char('"');
    const QString quotedKey = quote + key + quote;
    const qsizetype keyAt = text.indexOf(quotedKey);
    if (keyAt < 0)
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), keyAt + quotedKey.size());
    if (colon < 0)
        return std::nullopt;
    const qsizetype open = text.indexOf(quote, colon + 1);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(quote, open + 1);
    if (close < 0)
        return std::nullopt;
    return text.sliced(open + 1, close - open - 1);
}

} // namespace tellwick
