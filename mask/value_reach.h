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
//     a block scalar's lines. Asked in text order, it
//     reads a block scalar inside another block scalar's lines no more.
// Texts are UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

#include "mask/next_find.h"

namespace mask {

bool is_name_line(std::string_view from);
// Whether the line holds nothing but white space from `from` to its end.
bool blank_to_line_end(std::string_view text, size_t from);
size_t block_scalar_end(std::string_view text, size_t separator);

class ValueReach {
 public:
  explicit ValueReach(std::string_view text) : text_(text) {}
  size_t of(size_t separator);

 private:
  // Past the line that ends at `end` and each line after it that a "\\" at
  // the end of the line before continues.
  size_t past_continued(size_t end);

  std::string_view text_;
  NextFind newline_{"\n"};
  size_t block_from_ = 0, block_end_ = 0;  // the lines of the last block scalar read
  size_t chain_from_ = 1, chain_end_ = 0;  // the lines of the last chain of continued lines read
};

}  // namespace mask
