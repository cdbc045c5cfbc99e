/*
 * Writes the difference of two texts as a git-style patch. The edit list is walked three times: to
 * note where each edit stands in both texts, to gather changes with their context into ranges, and
 * to print each range as a hunk. Equal texts give the three header lines and no hunk.
 */
#include "snapshot/diff/unified.h"

#include <algorithm>
#include <vector>

#include "snapshot/diff/lines.h"
#include "snapshot/local/paths.h"

namespace snapshot::diff {

namespace {

constexpr size_t kContext = 3;
constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";

struct Position {
  size_t old_index = 0;
  size_t new_index = 0;
};

}  // namespace

std::string write_unified(std::string_view path, std::string_view old_text,
                          std::string_view new_text) {
  const std::string p(path);
  std::string out = "diff --git a/" + p + " b/" + p + "\n--- a/" + p + "\n+++ b/" + p + "\n";
  const std::vector<std::string_view> a = split_lines(old_text);
  const std::vector<std::string_view> b = split_lines(new_text);
  const std::vector<DiffOp> ops = myers_lines(a, b);

  std::vector<Position> pos(ops.size());
  Position at;
  for (size_t t = 0; t < ops.size(); ++t) {
    // Stored before the step, so pos[t] is the index of the line that edit t itself shows, counted
    // from 0.
    pos[t] = at;
    if (ops[t] != DiffOp::Added) ++at.old_index;
    if (ops[t] != DiffOp::Removed) ++at.new_index;
  }

  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t t = 0; t < ops.size(); ++t) {
    if (ops[t] == DiffOp::Same) continue;
    const size_t start = t >= kContext ? t - kContext : 0;
    const size_t end = std::min(t + kContext + 1, ops.size());
    // Ranges that overlap or just touch become one hunk. Changes at 5 and 12 give [2, 9) and a
    // start of 9, so they merge into [2, 16); a change at 13 would start at 10 and open a new
    // hunk.
    if (!ranges.empty() && ranges.back().second >= start) {
      ranges.back().second = end;
    } else {
      ranges.emplace_back(start, end);
    }
  }

  for (const auto& [start, end] : ranges) {
    size_t oc = 0, nc = 0;
    for (size_t t = start; t < end; ++t) {
      if (ops[t] != DiffOp::Added) ++oc;
      if (ops[t] != DiffOp::Removed) ++nc;
    }
    // Hunk headers count lines from 1, but a side without lines names the line before it: an empty
    // old text and two new lines give "-0,0 +1,2".
    const size_t os = pos[start].old_index + (oc > 0 ? 1 : 0);
    const size_t ns = pos[start].new_index + (nc > 0 ? 1 : 0);
    out += "@@ -" + std::to_string(os) + "," + std::to_string(oc) + " +" + std::to_string(ns) +
           "," + std::to_string(nc) + " @@\n";
    for (size_t t = start; t < end; ++t) {
      const bool added = ops[t] == DiffOp::Added;
      const std::string_view line = added ? b[pos[t].new_index] : a[pos[t].old_index];
      out += ops[t] == DiffOp::Same ? ' ' : added ? '+' : '-';
      std::string text = local::decode_text(line);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      out += text;
      out += '\n';
      // Tested on the raw line, since the decoded text has already lost its line feeds.
      if (line.empty() || line.back() != '\n') out += kNoNewline;
    }
  }
  return out;
}

}  // namespace snapshot::diff
