/*
 * Cuts diffs to a size limit and turns a change-list JSON object into Korean text lines.
 * render_list calls row_text for each entry it keeps, and row_text takes its word from status_word
 * and its numbers from count_member and group_digits. Members that are missing or of the wrong
 * kind are tolerated: the line falls back to a default word, an empty file name or no counts.
 */
#include "remote/texts/changes.h"

#include <optional>

#include "base/utf8.h"

namespace remote::changes {

namespace {

std::optional<uint64_t> count_member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  // A negative number or a string gives nothing, not 0, so the caller can drop the counts.
  if (m == nullptr || m->kind() != json::Kind::Unsigned) return std::nullopt;
  return m->as_unsigned();
}

std::string_view status_word(const json::Value& entry) {
  const json::Value* s = entry.find("status");
  const std::string* status = s ? s->if_string() : nullptr;
  if (status == nullptr) return "수정";
  if (*status == "added") return "추가";
  if (*status == "deleted") return "삭제";
  if (*status == "written") return "작성";
  return "수정";
}

}  // namespace

CutDiff cut_diff(std::string_view text) {
  if (text.size() <= kDiffLimit) return {std::string(text), false};
  size_t cut = utf8::char_start(text, kDiffLimit);
  size_t nl = text.substr(0, cut).rfind('\n');
  // Keeps the line feed itself, so the kept text ends on a complete line.
  if (nl != std::string_view::npos) cut = nl + 1;
  return {std::string(text.substr(0, cut)), true};
}

std::string group_digits(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  // The comma depends on the digits left, this one included: 1234567 gets one at i = 1 (6 left)
  // and at i = 4 (3 left).
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string row_text(const json::Value& entry) {
  const json::Value* f = entry.find("file");
  std::string file = f && f->is_string() ? f->as_string() : std::string();
  std::string_view word = status_word(entry);
  const json::Value* b = entry.find("binary");
  if (b && b->is_bool() && b->as_bool()) return std::string(word) + " " + file + " 이진 파일";
  auto added = count_member(entry, "additions");
  auto removed = count_member(entry, "deletions");
  if (added && removed) {
    return std::string(word) + " " + file + " +" + group_digits(*added) + " \u2212" +
           group_digits(*removed);
  }
  return std::string(word) + " " + file;
}

std::vector<std::string> render_list(const json::Value& list, size_t limit) {
  std::vector<std::string> lines;
  const json::Value* files = list.find("files");
  const json::Array* entries = files ? files->if_array() : nullptr;
  uint64_t left_out = 0;
  if (entries != nullptr) {
    for (size_t i = 0; i < entries->size() && i < limit; ++i) {
      lines.push_back(row_text((*entries)[i]));
    }
    if (entries->size() > limit) left_out = entries->size() - limit;
  }
  // Adds what the list's sender already left out to what the limit dropped here.
  left_out += count_member(list, "more").value_or(0);
  if (left_out > 0) lines.push_back("외 " + group_digits(left_out) + "개");
  return lines;
}

}  // namespace remote::changes
