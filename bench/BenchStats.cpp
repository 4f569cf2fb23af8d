#include "BenchStats.h"

#include <algorithm>

BenchStats BenchStats::of(std::vector<double> samples)
{
    BenchStats stats;
    if (samples.empty())
        return stats;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size() - 1) + 0.5))]; };
    stats.median = at(0.5);
    stats.p10 = at(0.1);
    stats.p90 = at(0.9);
    stats.max = samples.back();
    stats.count = samples.size();
    return stats;
}

QString BenchStats::describe(const char* unit) const
{
    return QString::asprintf("median %.3f %s (p10 %.3f, p90 %.3f, max %.3f, n %zu)", median, unit, p10, p90, max, count);
}
