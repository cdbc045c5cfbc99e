// The summary of one collection as the plan operation answers it and the
// upload command's note reads it: the counts, the first 20 paths of each
// list, and the plan hash.
#pragma once

#include "base/json/json.h"
#include "folders/upload/collect.h"

namespace orvo::upload {

inline constexpr size_t kPlanPathsShown = 20;

remote::json::Value build_plan(const UploadScan& scan);

}  // namespace orvo::upload
