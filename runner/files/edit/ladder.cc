#include "runner/files/edit/ladder.h"

#include <string>

#include "base/utf8.h"
#include "runner/files/edit/fold.h"
#include "runner/files/edit/lines.h"

namespace remote::edit {
namespace {

std::vector<Range> folded_places(std::string_view file_lf, std::string_view old_lf) {
  const FoldedText file = fold_with_offsets(file_lf);
  std::vector<Range> places = find_all(file.text, fold_shapes(old_lf));
  for (auto& [start, end] : places) {
    start = file.origin[start];
    end = file.origin[end];
  }
  return places;
}

// How a line is compared on the line rungs.
std::string line_key(std::string_view line, bool trim_both) {
  return fold_shapes(trim_both ? utf8::trim(line) : utf8::trim_end(line));
}

// Rungs 3 and 4: windows of whole file lines, each equal to its old line.
std::vector<Range> line_places(std::string_view file_lf, std::string_view old_lf, bool trim_both) {
  std::vector<std::string_view> old_lines = split_at_lf(old_lf);
  const bool ends_with_lf = old_lf.ends_with('\n');
  if (ends_with_lf) old_lines.pop_back();
  std::vector<std::string> want;
  want.reserve(old_lines.size());
  for (std::string_view line : old_lines) want.push_back(line_key(line, trim_both));
  if (trim_both && (want.size() < 2 || want.front().empty() || want.back().empty())) return {};

  const std::vector<LineSpan> spans = line_spans(file_lf);
  std::vector<std::string> have;
  have.reserve(spans.size());
  for (const LineSpan& span : spans) have.push_back(line_key(span.text, trim_both));

  // A place keeps the file's indentation before its first line unless the
  // old text itself begins with a blank.
  const bool keep_indent = trim_both && !(old_lf.starts_with(' ') || old_lf.starts_with('\t'));
  std::vector<Range> places;
  const size_t k = want.size();
  for (size_t s = 0; k > 0 && s + k <= spans.size(); ++s) {
    bool match = true;
    for (size_t i = 0; i < k && match; ++i) match = have[s + i] == want[i];
    const LineSpan& last = spans[s + k - 1];
    if (!match || (ends_with_lf && !last.has_newline)) continue;
    size_t start = spans[s].start;
    if (keep_indent) start += spans[s].text.size() - utf8::trim_start(spans[s].text).size();
    const size_t end = ends_with_lf ? last.end : last.content_end;
    if (!places.empty() && start < places.back().second) continue;
    places.emplace_back(start, end);
  }
  return places;
}

}  // namespace

std::vector<Range> find_all(std::string_view haystack, std::string_view needle) {
  std::vector<Range> out;
  if (needle.empty()) return out;
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size()))
    out.emplace_back(at, at + needle.size());
  return out;
}

Found find_places(std::string_view file_lf, std::string_view old_lf) {
  if (auto p = find_all(file_lf, old_lf); !p.empty()) return {std::move(p), kRungExact};
  if (auto p = folded_places(file_lf, old_lf); !p.empty()) return {std::move(p), kRungShapes};
  if (auto p = line_places(file_lf, old_lf, false); !p.empty())
    return {std::move(p), kRungLineEnds};
  if (auto p = line_places(file_lf, old_lf, true); !p.empty()) return {std::move(p), kRungIndent};
  return {};
}

}  // namespace remote::edit
