// The middle of a set of timings: what the benchmarks that time ours and an
// anchor in turn report, so that a run slowed by another process on a shared
// machine moves neither figure. 0 for no timings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The middle of the ratios ours[i] / anchor[i] of timings taken side by
// side: a pair shares whatever else the machine was doing at the time.
inline double median_ratio(const std::vector<double>& ours, const std::vector<double>& anchor) {
  std::vector<double> r;
  for (size_t i = 0; i < ours.size() && i < anchor.size(); ++i)
    if (anchor[i] > 0) r.push_back(ours[i] / anchor[i]);
  return median(std::move(r));
}

}  // namespace bench
