// How many processors this process may keep busy at once: those its
// affinity lets it run on, fewer when the processor quota of its control
// group allows less. The quota is read from the group and every group above
// it (the smallest counts), cgroup v2's cpu.max or v1's cpu.cfs_quota_us
// over cpu.cfs_period_us; a quota of 1.5 processors counts as 2.
//   usable_processors()       at least 1
//   quota_processors(root)    the quota read with `root` standing for "/"
//                             (tests give a folder of their own); none
//                             where no group sets one
//   cpu_max_quota(text)       one cpu.max text ("QUOTA PERIOD", or "max
//                             PERIOD" for none) in processors
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::os {

size_t usable_processors();
std::optional<double> quota_processors(const std::string& root = "");
std::optional<double> cpu_max_quota(std::string_view text);

}  // namespace orvo::os
