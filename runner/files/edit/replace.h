// The text that takes the place of one matched region of an edit: the new
// text's lines as sent, each followed by a line ending chosen from the file.
// New lines are aligned with the region's lines (longest common subsequence
// of their end-trimmed, shape-folded forms); a line paired with a region
// line takes that line's own ending, any other line the ending that
// dominates the region (or, on a tie, `file_eol`). The last line gets no
// ending, so the result ends with a line end exactly when `new_text` does.
//   std::string r = build_replacement(region, dominant_eol(file, "\n"), new_text);
// A region and a new text whose alignment table would exceed
// kMaxAlignCells cells are not aligned: every line ending is then the
// region's dominant one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace remote::edit {

inline constexpr size_t kMaxAlignCells = size_t{1} << 22;

std::string build_replacement(std::string_view region, std::string_view file_eol,
                              std::string_view new_text);

}  // namespace remote::edit
