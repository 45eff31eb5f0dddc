#pragma once

#include <vector>

namespace bench {

// The middle of the values, or the mean of the two middle ones when their
// number is even: what the benchmarks report, as it ignores the few rounds
// that something elsewhere on the machine slowed down. Needs at least one
// value.
double Median(std::vector<double> values);

} // namespace bench
