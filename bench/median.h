// The middle of a set of timings: what the benchmarks that time ours and an
// anchor in turn report, so that a run slowed by another process on a shared
// machine moves neither figure. 0 for no timings.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

}  // namespace bench
