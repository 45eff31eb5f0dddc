/*
 * Sorts its by-value copy, so the caller's samples keep their order.
 */
#include "Median.h"

#include <algorithm>
#include <cstddef>

namespace bench {

double Median(std::vector<double> values)
{
    // Sorting makes 4, 1, 3, 2 give (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace bench
