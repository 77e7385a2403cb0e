// The median of a benchmark's repetitions.
#pragma once

#include <algorithm>
#include <vector>

namespace vesk::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace vesk::bench
