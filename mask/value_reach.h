// How far the value of a secret name reaches past the name's own line, as
// the name/value masking reads it; the finder of the stretches where a secret
// may run across lines asks the same questions, so the two agree.
//   is_name_line(from): whether the line that begins at `from` (its first
//     character that is not white space) is plainly a name of its own: a
//     secret name with its separator ("api_key=…", "client_secret: …"), a
//     name and its value with a blank after the separator ("user: bob",
//     "x = y", blanks on both sides of "="), "export NAME=…", or a bare key
//     ("user:", "try:"). Such a line is never the value of a name on a line
//     before it; any other line may be ("Q7w=Zx9…", "c2Vj= # note").
//   block_scalar_end(text, separator): for a name whose ":" stands at
//     `separator` and whose line ends in a YAML block scalar's header ("|",
//     ">-", …): the end of the scalar's last line (before its line end), the
//     lines indented more than the key's line (its list marks "- " counted
//     in), blank lines among them; npos when there is none.
//   ValueReach(text).of(separator): past the last line that a name/value
//     match whose ":" or "=" stands at `separator` may reach: the
//     separator's line, the next line when the value stands there (not when
//     that line is a name of its own), a continued line, the line a quoted
//     value ending its line in "\\" goes on to (and on, while each ends in one),
//     a block scalar's lines, a long value's lines, a list's items. Asked in text order, it
//     reads a block scalar inside another block scalar's lines no more.
// Texts are UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mask/next_find.h"

namespace mask {

bool is_name_line(std::string_view from);
// Whether the line holds nothing but white space from `from` to its end.
bool blank_to_line_end(std::string_view text, size_t from);
size_t block_scalar_end(std::string_view text, size_t separator);

// A value that opens at `at` and runs across lines to a closing mark: a
// heredoc ("<<EOT", "<<-EOT", "<<~EOT" ending its line) to the next line that
// holds the word alone; triple quotes (after one or two prefix letters) to the
// same three quotes; a double quote that ends its line to the next double
// quote not escaped. The body lies between the opening and the closing mark;
// none when the mark never comes (the value is then read as before: to its
// line's end at most). In a text that goes on past its end (`open_end`), a
// value whose mark has not come yet runs to the end instead. Asked in text
// order, each place is read once.
struct LongValue {
  size_t body = 0, body_end = 0;  // the closing mark begins at body_end
  bool quote = false;             // a double quote that ends its line
  bool open = false;              // its mark has not come, and the text goes on past its end
};
class LongValues {
 public:
  explicit LongValues(std::string_view text, bool open_end = false)
      : text_(text), open_end_(open_end) {}
  std::optional<LongValue> at(size_t at);

 private:
  std::optional<LongValue> heredoc(size_t at);
  // A value whose body begins at `body` and whose mark never came.
  std::optional<LongValue> unclosed(size_t body, bool quote = false) const {
    if (!open_end_) return std::nullopt;
    return LongValue{body, text_.size(), quote, true};
  }
  std::string_view text_;
  bool open_end_ = false;
  NextFind triple_double_{"\"\"\""}, triple_single_{"'''"}, quote_{"\""};
  // The lines that hold one word alone, by the word; read once, when a
  // heredoc is first asked about.
  std::optional<std::unordered_map<std::string_view, std::vector<size_t>>> words_;
};

// A YAML key whose ":" stands at `separator` and whose value begins on a
// later line at `item` with a list item ("- v1"): the list's items at that
// indent, up to one that is a name of its own ("- name: x").
//   names_secrets(text, separator): whether the key is "secrets" (in any
//     letter case), whose list holds the names of the secrets a service is
//     given.
//   list_item_value(text, item, names): whether the item that begins at
//     `item` reads as a value: one word (a comment after it left out), or
//     a quoted scalar that closes on its line. Prose ("- must hold a
//     digit") is none, nor, in a list of names, a plain identifier
//     ("- app_config").
//   list_from(text, separator, item): the end of the last line of the
//     list and the start of its last item that is a value; npos for both
//     when `item` begins none, for the second when no item is a value.
//   sequence_end(text, separator, item): the end of the last line of the
//     list; npos when `item` begins none or none of its items is a value.
struct ListItems {
  size_t last = std::string_view::npos, last_value = std::string_view::npos;
};
bool names_secrets(std::string_view text, size_t separator);
bool list_item_value(std::string_view text, size_t item, bool names);
ListItems list_from(std::string_view text, size_t separator, size_t item);
size_t sequence_end(std::string_view text, size_t separator, size_t item);

class ValueReach {
 public:
  explicit ValueReach(std::string_view text) : text_(text) {}
  size_t of(size_t separator);

 private:
  // Past the line that ends at `end` and each line after it that a "\\" at
  // the end of the line before continues.
  size_t past_continued(size_t end);
  // Past the last line of a value that runs on from `at` after the separator
  // at `separator` (a long value, a list's items), or 0.
  size_t runs_on(size_t separator, size_t at);

  std::string_view text_;
  NextFind newline_{"\n"};
  size_t block_from_ = 0, block_end_ = 0;  // the lines of the last block scalar read
  size_t chain_from_ = 1, chain_end_ = 0;  // the lines of the last chain of continued lines read
  // The last list read: from its first item read, at an indent, as the
  // items of "secrets:" or not. An item after the first is read from there.
  size_t list_from_ = 1, list_indent_ = 0;
  bool list_names_ = false;
  ListItems list_;
  LongValues long_values_{text_};
};

}  // namespace mask
