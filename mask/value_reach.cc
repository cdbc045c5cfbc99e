#include "mask/value_reach.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/utf8.h"

namespace mask {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A key begins with a letter (any byte that is not ASCII may be one), "_",
// "$" or "@", and goes on with those, digits and ". - / [ ]".
bool is_key_start(char c) {
  return is_ascii_letter(c) || c == '_' || c == '$' || c == '@' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_key_byte(char c) {
  return is_key_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '/' ||
         c == '[' || c == ']';
}

bool is_indent(char c) {
  return c == ' ' || c == '\t';
}

// The end of the line holding `at`: its "\n", or the text's end.
size_t line_end(std::string_view text, size_t at) {
  const size_t nl = text.find('\n', at);
  return nl == npos ? text.size() : nl;
}

size_t past(std::string_view text, size_t end) {
  return end == text.size() ? end : end + 1;
}

bool is_blank_char(char32_t c) {
  return utf8::is_white_space(c) && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x85 &&
         c != 0x2028 && c != 0x2029;
}

size_t skip_blanks(std::string_view text, size_t from, bool any_space = false) {
  size_t i = from;
  while (i < text.size()) {
    if (is_indent(text[i])) {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80 && !any_space) break;
    size_t next = i;
    const char32_t c = utf8::next(text, next);
    if (!(any_space ? utf8::is_white_space(c) : is_blank_char(c))) break;
    i = next;
  }
  return i;
}

// A YAML block scalar's header from `at` to the line's end (`end`): tags
// ("!x", "!!binary") and anchors ("&x"), each followed by blanks, then "|"
// or ">", its chomping and indentation marks, blanks, and a comment after a
// blank.
bool block_header_at(std::string_view text, size_t at, size_t end) {
  while (at < end && (text[at] == '!' || text[at] == '&')) {
    size_t i = at + 1;
    while (i < end && std::string_view(" \t\n\f\r").find(text[i]) == npos) {
      size_t next = i;
      if (static_cast<unsigned char>(text[i]) >= 0x80 && is_blank_char(utf8::next(text, next)))
        break;
      i = next == i ? i + 1 : next;
    }
    const size_t j = skip_blanks(text, i);
    if (j == i) return false;
    at = j;
  }
  if (at >= end || (text[at] != '|' && text[at] != '>')) return false;
  size_t i = at + 1;
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < end && text[i] >= '1' && text[i] <= '9') ++i;
  if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t j = skip_blanks(text, i);
  if (j > i && j < end && text[j] == '#') return true;
  return j == end || (text[j] == '\r' && j + 1 == end);
}

// Whether a key holds a secret name's word, as the name/value pattern finds
// it inside longer identifiers, in any letter case. A longer key is read in
// part: one not known for a name is taken for a value, which stays masked.
bool has_secret_word(std::string_view key) {
  static constexpr std::array<std::string_view, 15> kWords = {
      "password",   "passwd",     "pwd",         "secret",      "token",
      "apikey",     "api_key",    "api-key",     "accesskey",   "access_key",
      "access-key", "privatekey", "private_key", "private-key", "credential"};
  constexpr size_t kLongestKey = 256;
  std::string lower(key.substr(0, kLongestKey));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::ranges::any_of(kWords, [&](std::string_view w) { return lower.contains(w); });
}

// Whether a "\\" ends the line that ends at `end` (before a "\r") and a
// line follows it.
bool continued_at(std::string_view text, size_t end) {
  size_t last = end;
  if (last > 0 && text[last - 1] == '\r') --last;
  return end < text.size() && last > 0 && text[last - 1] == '\\';
}

// The start of the line holding `at`.
size_t line_start(std::string_view text, size_t at) {
  const size_t nl = at == 0 ? npos : text.rfind('\n', at - 1);
  return nl == npos ? 0 : nl + 1;
}

}  // namespace

namespace {

bool is_word_start(char c) {
  return is_ascii_letter(c) || c == '_';
}
bool is_word_byte(char c) {
  return is_word_start(c) || (c >= '0' && c <= '9');
}

// The line from `from` to `end` without blanks around it ("\r" counted in).
std::string_view trimmed(std::string_view text, size_t from, size_t end) {
  std::string_view line = text.substr(from, end - from);
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

// A heredoc's word is at most this long.
constexpr size_t kLongestWord = 64;

bool is_word(std::string_view s) {
  return !s.empty() && s.size() <= kLongestWord && is_word_start(s[0]) &&
         std::ranges::all_of(s, is_word_byte);
}

}  // namespace

std::optional<LongValue> LongValues::heredoc(size_t at) {
  size_t i = at + 2;
  if (i < text_.size() && (text_[i] == '-' || text_[i] == '~')) ++i;
  const size_t word = i;
  while (i < text_.size() && is_word_byte(text_[i])) ++i;
  const size_t end = line_end(text_, i);
  if (!is_word(text_.substr(word, i - word)) || !trimmed(text_, i, end).empty() ||
      end == text_.size())
    return std::nullopt;
  if (!words_) {
    words_.emplace();
    for (size_t pos = 0; pos < text_.size();) {
      const size_t stop = line_end(text_, pos);
      if (const std::string_view w = trimmed(text_, pos, stop); is_word(w))
        (*words_)[w].push_back(pos);
      pos = past(text_, stop);
    }
  }
  const auto found = words_->find(text_.substr(word, i - word));
  if (found == words_->end()) return unclosed(end);
  const auto close = std::ranges::upper_bound(found->second, end);
  if (close == found->second.end()) return unclosed(end);
  return LongValue{end, *close};
}

std::optional<LongValue> LongValues::at(size_t at) {
  if (at >= text_.size()) return std::nullopt;
  if (text_.substr(at, 2) == "<<") return heredoc(at);
  size_t open = at;
  while (open < at + 2 && open < text_.size() && std::string_view("bBrRuUfF").contains(text_[open]))
    ++open;
  const std::string_view three = text_.substr(open, 3);
  if (three == "\"\"\"" || three == "'''") {
    NextFind& close = three[0] == '"' ? triple_double_ : triple_single_;
    const size_t found = close.at_or_after(text_, open + 3);
    if (found == npos) return unclosed(open + 3);
    return LongValue{open + 3, found};
  }
  if (open != at || text_[at] != '"') return std::nullopt;
  // Nothing but blanks after the quote on its line, and a line after it.
  size_t end = at + 1;
  while (end < text_.size() && (is_indent(text_[end]) || text_[end] == '\r')) ++end;
  if (end == text_.size() || text_[end] != '\n') return std::nullopt;
  for (size_t from = end;;) {
    const size_t found = quote_.at_or_after(text_, from);
    if (found == npos) return unclosed(end, true);
    size_t slashes = 0;
    while (found - slashes > end && text_[found - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return LongValue{end, found, true};
    from = found + 1;
  }
}

namespace {

bool is_identifier(std::string_view s) {
  return !s.empty() && is_word_start(s[0]) &&
         std::ranges::all_of(s, [](char c) { return is_word_byte(c) || c == '-' || c == '.'; });
}

// The item at `item` ("- " there) as a value: its text after "- " to its
// line's end, a comment after a blank left out; none when that holds
// blanks and is not one quoted scalar.
std::optional<std::string_view> item_value(std::string_view text, size_t item) {
  const size_t end = line_end(text, item);
  std::string_view v = trimmed(text, item + 2, end);
  if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
    // Read as YAML reads its quotes: "\\" escapes in double quotes, "''"
    // in single quotes.
    size_t close = 1;
    while (close < v.size()) {
      if (v[0] == '"' && v[close] == '\\') {
        close += 2;
      } else if (v[close] != v[0]) {
        ++close;
      } else if (v[0] == '\'' && close + 1 < v.size() && v[close + 1] == '\'') {
        close += 2;
      } else {
        break;
      }
    }
    if (close >= v.size()) return std::nullopt;
    const std::string_view rest = trimmed(v, close + 1, v.size());
    if (!rest.empty() && rest[0] != '#') return std::nullopt;
    return v.substr(1, close - 1);
  }
  for (size_t i = 0; i < v.size(); ++i) {
    if (!is_indent(v[i])) continue;
    if (trimmed(v, i, v.size()).starts_with('#')) return v.substr(0, i);
    return std::nullopt;
  }
  return v;
}

// The indent before `at` when only blanks stand before it on its line; npos
// otherwise.
size_t indent_before(std::string_view text, size_t at) {
  size_t i = at;
  while (i > 0 && is_indent(text[i - 1])) --i;
  return i == 0 || text[i - 1] == '\n' ? at - i : npos;
}

}  // namespace

bool names_secrets(std::string_view text, size_t separator) {
  std::string_view key = text.substr(0, separator).substr(line_start(text, separator));
  key.remove_prefix(std::min(key.find_first_not_of(" \t-\"'"), key.size()));
  while (!key.empty() && (key.back() == '"' || key.back() == '\'')) key.remove_suffix(1);
  return key.size() == 7 && utf8::ascii_lower(key) == "secrets";
}

bool list_item_value(std::string_view text, size_t item, bool names) {
  const std::optional<std::string_view> v = item_value(text, item);
  return v && !v->empty() && !(names && is_identifier(*v));
}

ListItems list_from(std::string_view text, size_t separator, size_t item) {
  const size_t indent_size = indent_before(text, item);
  if (indent_size == npos) return {};
  const size_t line = item - indent_size;
  const std::string_view indent = text.substr(line, indent_size);
  const bool names = names_secrets(text, separator);
  ListItems items;
  for (size_t pos = line; pos < text.size();) {
    const size_t stop = line_end(text, pos);
    const std::string_view l = text.substr(pos, stop - pos);
    if (!l.starts_with(indent) || !l.substr(indent.size()).starts_with("- ") ||
        trimmed(l, indent.size() + 2, l.size()).empty() || is_name_line(l.substr(indent.size())))
      break;
    if (list_item_value(text, pos + indent.size(), names)) items.last_value = pos + indent.size();
    items.last = stop;
    pos = past(text, stop);
  }
  return items;
}

size_t sequence_end(std::string_view text, size_t separator, size_t item) {
  const ListItems items = list_from(text, separator, item);
  return items.last_value == npos ? npos : items.last;
}

bool blank_to_line_end(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && text[i] != '\n') {
    size_t next = i;
    if (!utf8::is_white_space(utf8::next(text, next))) return false;
    i = next;
  }
  return true;
}

bool is_name_line(std::string_view t) {
  size_t i = 0;
  const bool exported = t.starts_with("export ");
  if (t.starts_with("- ")) {
    i = skip_blanks(t, 2);
  } else if (exported) {
    i = skip_blanks(t, 7);
  }
  if (i >= t.size()) return false;
  const bool quoted = t[i] == '"' || t[i] == '\'';
  const size_t key_from = i;
  if (quoted) {
    const size_t close = t.find_first_of(t[i] == '"' ? "\"\n" : "'\n", i + 1);
    if (close == npos || t[close] == '\n') return false;
    i = close + 1;
  } else {
    if (!is_key_start(t[i])) return false;
    while (i < t.size() && is_key_byte(t[i])) ++i;
  }
  const std::string_view key = t.substr(key_from, i - key_from);
  const size_t key_end = i;
  i = skip_blanks(t, i);
  if (i >= t.size()) return false;
  const char after = i + 1 < t.size() ? t[i + 1] : '\n';
  size_t next = i + 1;
  const bool space_after = i + 1 == t.size() || utf8::is_white_space(utf8::next(t, next));
  if (t[i] == '=') {
    if (after == '=' || blank_to_line_end(t, i + 1)) return false;
    // A secret name masks its own value. Any other "word=rest" may be a
    // value itself (base64 ends in "=", a password holds one): only code's
    // "name = value", blanks on both sides, and the shell's "export
    // NAME=value" are names of their own.
    return has_secret_word(key) || exported || (key_end < i && space_after);
  }
  if (t[i] != ':') return false;
  // A quoted secret name takes any ":" (JSON); any other key a ":" before
  // white space (YAML, an annotation, "try:"), not one of a URL or a path.
  if (quoted && has_secret_word(key)) return after != ':';
  return space_after;
}

size_t block_scalar_end(std::string_view text, size_t separator) {
  // The key's indent, list marks ("- ") counted in.
  const std::string_view key = text.substr(0, separator).substr(line_start(text, separator));
  size_t indent = 0;
  while (true) {
    while (indent < key.size() && is_indent(key[indent])) ++indent;
    if (indent + 1 >= key.size() || key[indent] != '-' || !is_indent(key[indent + 1])) break;
    ++indent;
  }
  size_t end = npos;
  for (size_t pos = past(text, line_end(text, separator)); pos < text.size();) {
    const size_t stop = line_end(text, pos);
    size_t i = pos;
    while (i < stop && is_indent(text[i])) ++i;
    const bool blank = i == stop || (text[i] == '\r' && i + 1 == stop);
    if (!blank) {
      if (i - pos <= indent) break;
      end = stop;
    }
    pos = past(text, stop);
  }
  return end;
}

size_t ValueReach::of(size_t separator) {
  const std::string_view text = text_;
  const size_t nl = newline_.at_or_after(text, separator);
  const size_t end = nl == npos ? text.size() : nl;
  const size_t after_line = past(text, end);
  const size_t blanks_end = skip_blanks(text, separator + 1);
  if (text[separator] == ':' && block_header_at(text, blanks_end, end)) {
    // A block inside the last one (its key indented more) ends no later.
    if (separator >= block_from_ && separator < block_end_) return past(text, block_end_);
    const size_t block_end = block_scalar_end(text, separator);
    if (block_end == npos) return after_line;
    block_from_ = after_line;
    block_end_ = block_end;
    return past(text, block_end);
  }
  // A value that runs on to a closing mark or a list's items may stand
  // after white space, after Markdown marks or on a continued line.
  const size_t value = skip_blanks(text, separator + 1, /*any_space=*/true);
  size_t marked = value;
  while (marked < text.size() && std::string_view("*_`").contains(text[marked])) ++marked;
  size_t reach = std::max(runs_on(separator, value), runs_on(separator, skip_blanks(text, marked)));
  if (blanks_end < end && text[blanks_end] == '\\') {
    // A line continued: the value stands on the next line, after blanks,
    // unless that line is a name of its own.
    size_t i = blanks_end + 1;
    if (i < end && text[i] == '\r') ++i;
    if (i == end && end < text.size()) {
      const size_t next = skip_blanks(text, end + 1);
      reach = std::max(reach, runs_on(separator, next));
      if (!blank_to_line_end(text, next) && !is_name_line(text.substr(next)))
        return std::max(reach, past_continued(line_end(text, next)));
    }
    return std::max(reach, after_line);
  }
  if (value <= end || value == text.size() || is_name_line(text.substr(value)))
    return std::max(reach, past_continued(end));
  return std::max(reach, past_continued(line_end(text, value)));
}

size_t ValueReach::runs_on(size_t separator, size_t at) {
  if (at >= text_.size()) return 0;
  if (const std::optional<LongValue> long_value = long_values_.at(at))
    return past(text_, line_end(text_, long_value->body_end));
  if (text_[separator] != ':' || text_[at] != '-') return 0;
  // A list's items, read once for the names before it.
  // A later item of the list read last ends where the list does; it holds
  // a value when one stands at or after it.
  const size_t indent = indent_before(text_, at);
  if (indent == npos) return 0;
  if (list_.last == npos || at < list_from_ || at > list_.last || indent != list_indent_ ||
      names_secrets(text_, separator) != list_names_) {
    list_from_ = at;
    list_indent_ = indent;
    list_names_ = names_secrets(text_, separator);
    list_ = list_from(text_, separator, at);
  }
  return list_.last_value != npos && list_.last_value >= at ? past(text_, list_.last) : 0;
}

size_t ValueReach::past_continued(size_t end) {
  // Asked in text order, a line of the chain last read ends it no later.
  if (end < chain_from_ || end > chain_end_) {
    chain_from_ = end;
    while (continued_at(text_, end)) end = line_end(text_, end + 1);
    chain_end_ = end;
  }
  return past(text_, chain_end_);
}

}  // namespace mask
