#pragma once
// The figures of one benchmark step on one side, over rounds or runs: the best hides a slow mode
// that only some rounds fall into, so the median goes beside it.

#include <algorithm>
#include <vector>

namespace bench {

struct Samples {
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    bool empty() const { return values.empty(); }
    double best() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double median() const {
        if (values.empty()) return 0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

}  // namespace bench
