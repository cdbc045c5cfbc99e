/*
 * Turns values and references from an answer record into short display lines. Marks, links and
 * prefixes are dealt with first and clean_display_text comes last, so it sees the text that will
 * be shown. remove_bold_marks and collapse_spaces skip that step, as they serve comparisons and
 * intermediate results.
 */
#include "chat/answer_text.h"

#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "remote/texts/changes.h"
#include "remote/texts/display.h"
#include "remote/texts/markdown_inline.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

// A missing member and one that is not a string both give "", so callers cannot tell them apart.
std::string string_member(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_string() ? m->as_string() : std::string();
}

// One pass from left to right, without looking again at joined pieces: with "**", "a***b" gives
// "a*b". `what` must not be empty, or the search would find the same place forever.
std::string erase_all(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0;;) {
    const size_t hit = text.find(what, at);
    out.append(text.substr(at, hit == text.npos ? text.npos : hit - at));
    if (hit == text.npos) return out;
    at = hit + what.size();
  }
}

struct RefKind {
  std::string_view kind;
  std::string_view word;
};
constexpr RefKind kRefKinds[] = {
    {"doc", "문서"},     {"note", "메모"},    {"query", "쿼리"},
    {"table", "테이블"}, {"screen", "화면"},  {"method", "서비스"},
    {"figure", "그림"},  {"endpoint", "API"}, {"external", "외부 시스템"},
};

}  // namespace

std::string json_value_text(const Value& v) {
  switch (v.kind()) {
    case remote::json::Kind::Null:
      return {};
    case remote::json::Kind::String:
      return remote::clean_display_text(v.as_string());
    case remote::json::Kind::Object:
      return remote::clean_display_text(string_member(v, "text"));
    default:
      return remote::clean_display_text(remote::json::to_compact_text(v));
  }
}

std::string remove_bold_marks(std::string_view text) {
  return erase_all(text, "**");
}

std::string strip_bold_markers(std::string_view text) {
  // The order matters: backticks tell code from text here, so they are erased only afterwards.
  // Bold marks go first, inside code as well.
  std::string s = orvo::text::strip_markers_outside_code(remove_bold_marks(text));
  s = orvo::text::render_links(erase_all(s, "`"));
  return remote::clean_display_text(s);
}

std::string format_ref_label(std::string_view ref) {
  const size_t colon = ref.find(':');
  if (colon != ref.npos) {
    const std::string_view kind = ref.substr(0, colon);
    std::string_view name = ref.substr(colon + 1);
    for (const RefKind& k : kRefKinds) {
      if (k.kind != kind) continue;
      // Without a "(" find gives npos, and substr then keeps the whole name.
      if (kind == "method") name = name.substr(0, name.find('('));
      // Only "ANY " is dropped, as it says nothing about the method; "GET /api/x" keeps its verb.
      if (kind == "endpoint" && name.starts_with("ANY ")) name.remove_prefix(4);
      // The split is at the first colon, so "external:external:billing" leaves "external:billing"
      // here, and nine characters go.
      if (kind == "external" && name.starts_with("external:")) name.remove_prefix(9);
      return std::string(k.word) + " " + remote::clean_display_text(name);
    }
  }
  return remote::clean_display_text(ref);
}

std::string source_ref_label(const Value& ref) {
  if (string_member(ref, "kind") == "doc")
    return "문서 " + remote::clean_display_text(string_member(ref, "title"));
  uint64_t line = 0;
  // A line of another kind, such as a string, leaves the 0 in place.
  if (const Value* l = ref.find("line"); l && l->kind() == remote::json::Kind::Unsigned)
    line = l->as_unsigned();
  return remote::clean_display_text(string_member(ref, "path")) + ":" + std::to_string(line);
}

std::vector<std::string> change_labels(const Value& answer) {
  const Value* changes = answer.find("changes");
  if (!changes || !changes->is_object()) return {};
  // The label takes index 0 even when it is empty, so the file lines start at 1.
  std::vector<std::string> out{remote::clean_display_text(string_member(*changes, "label"))};
  for (const std::string& line : remote::changes::render_list(*changes, 10))
    out.push_back("  " + remote::clean_display_text(line));
  return out;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(text, i);
    if (utf8::is_white_space(c)) {
      // A blank is added only after a word, which drops leading white space and reduces a run to
      // one. At most one blank can remain at the end, removed after the loop.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      // Copies the character's own bytes from the input instead of encoding it again.
      out.append(text.substr(at, i - at));
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool lacks_normalized_text(const std::vector<std::string>& texts, const Value& v) {
  // The value is compared in its cleaned form, while the texts are taken as they come apart from
  // white space.
  const std::string mine = collapse_spaces(json_value_text(v));
  for (const std::string& t : texts)
    if (collapse_spaces(t) == mine) return false;
  return true;
}

}  // namespace orvo::chat
