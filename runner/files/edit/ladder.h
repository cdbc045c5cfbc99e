// The search ladder of an edit: where the old text stands in the file, by
// ever looser comparisons; the first rung that finds a place decides.
//   1 "정확히 맞춤"                          substrings
//   2 "따옴표·대시·공백 모양을 무시하고 맞춤"  substrings after shape folding
//   3 "줄 끝 공백을 무시하고 맞춤"            whole lines, end blanks dropped
//   4 "들여쓰기 차이를 무시하고 맞춤"          whole lines, both ends trimmed;
//                                            only for two or more lines
// Both texts come with their CRLF pairs read as LF; the places are
// non-overlapping byte ranges of the file text, left to right.
//   Found f = find_places(file_lf, old_lf);   // f.places empty: nothing matched
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace remote::edit {

inline constexpr std::string_view kRungExact = "정확히 맞춤";
inline constexpr std::string_view kRungShapes = "따옴표·대시·공백 모양을 무시하고 맞춤";
inline constexpr std::string_view kRungLineEnds = "줄 끝 공백을 무시하고 맞춤";
inline constexpr std::string_view kRungIndent = "들여쓰기 차이를 무시하고 맞춤";

using Range = std::pair<size_t, size_t>;  // [first, second)

struct Found {
  std::vector<Range> places;
  std::string_view how;  // the rung's name; empty when nothing matched
};

// Non-overlapping occurrences of a non-empty needle, left to right.
std::vector<Range> find_all(std::string_view haystack, std::string_view needle);

Found find_places(std::string_view file_lf, std::string_view old_lf);

}  // namespace remote::edit
