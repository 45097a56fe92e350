#include "common/iterable.h"

namespace varnel {

int findInterval(const std::vector<double>& boundaries, double x) {
    if (boundaries.empty() || x < boundaries.front()) {
        return -1;
    }
    const int last = static_cast<int>(boundaries.size()) - 1;
    if (x >= boundaries.back()) {
        return last;
    }
    int low = 0;
    int high = last; // boundaries[low] <= x < boundaries[high]
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        if (boundaries[static_cast<std::size_t>(mid)] <= x) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

} // namespace varnel
