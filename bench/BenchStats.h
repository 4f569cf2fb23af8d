#pragma once

#include <QString>

#include <vector>

// Summary figures of a set of samples, for printing.
struct BenchStats {
    double median = 0;
    double p10 = 0;
    double p90 = 0;
    double max = 0;
    std::size_t count = 0;

    static BenchStats of(std::vector<double> samples);
    // "median 1.23 ms (p10 1.10, p90 1.40, max 2.00, n 40)"
    QString describe(const char* unit) const;
};
