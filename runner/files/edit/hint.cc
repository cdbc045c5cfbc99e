#include "runner/files/edit/hint.h"

#include <algorithm>
#include <unordered_map>

#include "base/fill.h"
#include "base/utf8.h"
#include "remote/shell/unicode_text.h"
#include "runner/files/edit/fold.h"
#include "runner/files/edit/lines.h"

namespace remote::edit {
namespace {

constexpr size_t kAppliedMinChars = 20;
constexpr size_t kShownLines = 12;
constexpr size_t kShownChars = 200;

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) utf8::next(text, i);
  return n;
}

bool is_meaningful(std::string_view loose) {
  for (size_t i = 0; i < loose.size();) {
    const char32_t c = utf8::next(loose, i);
    if (is_alphabetic(c) || is_numeric(c)) return true;
  }
  return false;
}

// The line as shown: at most kShownChars characters, a longer one cut with "…".
std::string shown_text(std::string_view line) {
  size_t i = 0;
  for (size_t n = 0; n < kShownChars && i < line.size(); ++n) utf8::next(line, i);
  if (i >= line.size()) return std::string(line);
  return std::string(line.substr(0, i)) + "…";
}

std::string right_aligned(size_t number, size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::optional<std::string> closest_lines(std::string_view file_lf, std::string_view old_lf) {
  const std::vector<std::string_view> file_lines = split_at_lf(file_lf);
  const std::vector<std::string_view> old_lines = split_at_lf(old_lf);

  std::unordered_map<std::string, std::vector<size_t>> index;
  for (size_t f = 0; f < file_lines.size(); ++f) {
    std::string loose = loose_line(file_lines[f]);
    if (is_meaningful(loose)) index[std::move(loose)].push_back(f);
  }

  // Offsets in the order they first got a vote, with their counts.
  std::vector<std::pair<long, size_t>> votes;
  std::unordered_map<long, size_t> slot;
  size_t meaningful = 0;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    const std::string loose = loose_line(old_lines[i]);
    if (!is_meaningful(loose)) continue;
    ++meaningful;
    const auto hit = index.find(loose);
    if (hit == index.end()) continue;
    for (size_t f : hit->second) {
      const long offset = static_cast<long>(f) - static_cast<long>(i);
      auto [it, fresh] = slot.try_emplace(offset, votes.size());
      if (fresh) votes.emplace_back(offset, 0);
      ++votes[it->second].second;
    }
  }
  if (votes.empty()) return std::nullopt;
  // The first of the offsets with the most votes.
  const auto best = std::ranges::max_element(
      votes, [](const auto& a, const auto& b) { return a.second < b.second; });
  if (2 * best->second < meaningful) return std::nullopt;

  std::vector<size_t> rows;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    if (normalized_line_eq(old_lines, file_lines, best->first, i))
      rows.push_back(static_cast<size_t>(static_cast<long>(i) + best->first));
  }
  if (rows.empty()) return std::nullopt;
  const size_t first = rows.front();
  const size_t last = std::min(rows.back(), first + kShownLines - 1);
  std::string hint = "파일에서 가장 가까운 줄:";
  for (size_t f = first; f <= last; ++f) {
    hint += '\n';
    hint += right_aligned(f + 1, 5);
    hint += '\t';
    hint += shown_text(file_lines[f]);
  }
  return hint;
}

}  // namespace

std::string loose_line(std::string_view line) {
  const std::string folded = fold_shapes(line);
  std::string out;
  bool gap = false;
  for (size_t i = 0; i < folded.size();) {
    const size_t at = i;
    if (utf8::is_white_space(utf8::next(folded, i))) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out.append(folded, at, i - at);
  }
  return out;
}

bool normalized_line_eq(const std::vector<std::string_view>& old_lines,
                        const std::vector<std::string_view>& file_lines, long offset,
                        size_t index) {
  if (index >= old_lines.size()) return false;
  const long at = static_cast<long>(index) + offset;
  if (at < 0 || static_cast<size_t>(at) >= file_lines.size()) return false;
  const std::string old = loose_line(old_lines[index]);
  return !old.empty() && old == loose_line(file_lines[static_cast<size_t>(at)]);
}

std::optional<std::string> not_found_hint(std::string_view file_lf, std::string_view old_lf,
                                          std::string_view new_lf) {
  if (char_count(utf8::trim(new_lf)) >= kAppliedMinChars &&
      fold_shapes(file_lf).find(fold_shapes(new_lf)) != std::string::npos) {
    return "new_string 이 이미 파일에 있습니다. 이 고치기는 이미 적용됐을 수 있습니다";
  }
  return closest_lines(file_lf, old_lf);
}

}  // namespace remote::edit
