#include "folders/upload/plan.h"

#include <algorithm>

namespace orvo::upload {
namespace {

namespace json = remote::json;

json::Array first_paths(const std::vector<std::string>& paths) {
  const size_t n = std::min(paths.size(), kPlanPathsShown);
  return json::array_of(std::vector<std::string>(paths.begin(), paths.begin() + n));
}

}  // namespace

json::Value build_plan(const UploadScan& scan) {
  json::Object o;
  o.put("files", scan.files);
  o.put("bytes", scan.bytes);
  o.put("secrets", scan.secret_paths.size());
  o.put("secret_paths", first_paths(scan.secret_paths));
  o.put("hits", scan.hit_paths.size());
  o.put("hit_paths", first_paths(scan.hit_paths));
  o.put("masked", scan.masked_paths.size());
  o.put("masked_paths", first_paths(scan.masked_paths));
  o.put("large", scan.large);
  o.put("binary", scan.binary);
  o.put("links", scan.links);
  o.put("not_utf8", scan.not_utf8);
  o.put("euckr", scan.euckr);
  o.put("tool_dirs", first_paths(scan.tool_dirs));
  o.put("tool_dir_count", scan.tool_dirs.size());
  o.put("plan_hash", scan.plan_hash);
  return o;
}

}  // namespace orvo::upload
