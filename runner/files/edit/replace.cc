#include "runner/files/edit/replace.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "runner/files/edit/fold.h"
#include "runner/files/edit/lines.h"

namespace remote::edit {
namespace {

// How region lines and new lines are compared: end blanks (a final '\r'
// among them) dropped, shapes folded.
std::string compare_form(std::string_view line) {
  return fold_shapes(utf8::trim_end(line));
}

// For each new piece, the region line it is paired with, if any.
std::vector<std::optional<size_t>> align(const std::vector<std::string>& region,
                                         const std::vector<std::string>& pieces) {
  const size_t m = region.size(), n = pieces.size();
  std::vector<std::optional<size_t>> paired(n);
  if ((m + 1) * (n + 1) > kMaxAlignCells) return paired;
  // lcs[i][j]: the longest common subsequence of region[i..] and pieces[j..].
  std::vector<uint32_t> lcs((m + 1) * (n + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (n + 1) + j]; };
  for (size_t i = m; i-- > 0;) {
    for (size_t j = n; j-- > 0;) {
      at(i, j) =
          region[i] == pieces[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<size_t> waiting_lines, waiting_pieces;
  auto pair_waiting = [&] {
    for (size_t k = 0; k < waiting_pieces.size(); ++k) {
      if (k < waiting_lines.size()) paired[waiting_pieces[k]] = waiting_lines[k];
    }
    waiting_lines.clear();
    waiting_pieces.clear();
  };
  size_t i = 0, j = 0;
  while (i < m && j < n) {
    if (region[i] == pieces[j]) {
      pair_waiting();
      paired[j++] = i++;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      waiting_lines.push_back(i++);
    } else {
      waiting_pieces.push_back(j++);
    }
  }
  for (; i < m; ++i) waiting_lines.push_back(i);
  for (; j < n; ++j) waiting_pieces.push_back(j);
  pair_waiting();
  return paired;
}

}  // namespace

std::string build_replacement(std::string_view region, std::string_view file_eol,
                              std::string_view new_text) {
  const std::string_view region_eol = dominant_eol(region, file_eol);

  std::vector<std::string> region_lines;
  std::vector<std::string_view> region_endings;
  for (std::string_view line : split_at_lf(region)) region_lines.push_back(compare_form(line));
  for (size_t k = 0; k < region.size(); ++k) {
    if (region[k] == '\n') region_endings.push_back(k > 0 && region[k - 1] == '\r' ? "\r\n" : "\n");
  }

  const std::string new_lf = crlf_to_lf(new_text);
  const std::vector<std::string_view> pieces = split_at_lf(new_lf);
  std::vector<std::string> piece_forms;
  piece_forms.reserve(pieces.size());
  for (std::string_view piece : pieces) piece_forms.push_back(compare_form(piece));

  const std::vector<std::optional<size_t>> paired = align(region_lines, piece_forms);
  std::string out;
  out.reserve(new_text.size() + pieces.size());
  for (size_t j = 0; j < pieces.size(); ++j) {
    out += pieces[j];
    if (j + 1 == pieces.size()) break;
    const std::optional<size_t> line = paired[j];
    out += line && *line < region_endings.size() ? region_endings[*line] : region_eol;
  }
  return out;
}

}  // namespace remote::edit
