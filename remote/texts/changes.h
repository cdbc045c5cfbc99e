// Change lists and diffs for people and for the server.
//   cut_diff(text): at most 256 KiB of a diff, ended on a whole line (or on a
//     character boundary when the kept part has no line feed), and whether
//     anything was cut.
//   render_list(list, limit): one line per changed file of a change-list
//     object ({"files": [...], "more": n}), at most `limit` of them, then
//     "외 {n}개" for the files left out.
//   row_text(entry): "{status word} {file} +{added} −{removed}" or the
//     binary form "{status word} {file} 이진 파일".
//   group_digits(n): decimal with a comma every three digits ("1,000").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace remote::changes {

inline constexpr size_t kDiffLimit = 262144;

struct CutDiff {
  std::string text;
  bool truncated = false;
};

CutDiff cut_diff(std::string_view text);
std::vector<std::string> render_list(const json::Value& list, size_t limit);
std::string row_text(const json::Value& entry);
std::string group_digits(uint64_t n);

}  // namespace remote::changes
