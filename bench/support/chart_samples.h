#pragma once
// The samples a live chart of the benchmarks shows: the last `capacity` of a wave that
// differs per cell, as of `total` samples taken.
#include <algorithm>
#include <cmath>
#include <vector>

namespace benchsupport {

inline std::vector<double> chartSamplesAt(long long total, int cell, int capacity) {
  std::vector<double> v;
  for (long long i = std::max(0LL, total - capacity); i < total; ++i)
    v.push_back(std::max(0.0, 30000 * std::sin(0.37 * double(i) + cell) + 12000));
  return v;
}

}  // namespace benchsupport
