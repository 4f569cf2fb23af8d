#include "TellwickMeter/ModelKey.h"

#include <vector>

namespace meter {

namespace {

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void dropSuffixFrom(std::string& name, char mark)
{
    const auto at = name.find(mark);
    if (at != std::string::npos)
        name.erase(at);
}

} // namespace

std::string modelKey(std::string_view model)
{
    std::string name;
    name.reserve(model.size());
    for (char c : model)
        name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;

    dropSuffixFrom(name, '['); // "[1m]": the context the agent asked for
    dropSuffixFrom(name, '@'); // "@20250929": a cloud catalogue's version
    static constexpr std::string_view kFamily = "claude-";
    const auto family = name.rfind(kFamily);
    if (family == std::string::npos) {
        return name.empty() ? std::string("unknown") : name;
    }
    name.erase(0, family + kFamily.size());

    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto dash = name.find('-', start);
        const auto end = dash == std::string::npos ? name.size() : dash;
        if (end > start)
            parts.emplace_back(name.substr(start, end - start));
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    // Trailing release dates and catalogue versions ("20250929", "v1:0").
    while (!parts.empty()) {
        const std::string& last = parts.back();
        const bool date = last.size() == 8 && allDigits(last);
        const bool version = last.size() > 1 && last[0] == 'v' && (last[1] >= '0' && last[1] <= '9');
        if (!date && !version && last != "latest")
            break;
        parts.pop_back();
    }
    // "3-5-haiku" names the version first; put the family in front.
    std::size_t leading = 0;
    while (leading < parts.size() && allDigits(parts[leading]))
        ++leading;
    if (leading > 0 && leading < parts.size()) {
        std::vector<std::string> turned;
        turned.push_back(parts[leading]);
        turned.insert(turned.end(), parts.begin(), parts.begin() + std::ptrdiff_t(leading));
        turned.insert(turned.end(), parts.begin() + std::ptrdiff_t(leading) + 1, parts.end());
        parts = std::move(turned);
    }
    std::string key;
    for (const std::string& part : parts) {
        if (!key.empty())
            key += '-';
        key += part;
    }
    return key.empty() ? std::string("unknown") : key;
}

} // namespace meter
