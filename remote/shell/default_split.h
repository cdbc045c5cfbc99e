// The words an unquoted default splits a word into. Outside quotes the
// shell splits what "${X:-a b}" gives at its blanks (and globs each piece),
// so "x${X:-a b}y" may be the two words "xa" and "by", or X's value.
//
//   cut_at_blanks(text, filled, braces, blanks)
//                      the words of `text` (a word as read, or as written)
//                      cut at the offsets `blanks` (one byte each: a blank
//                      or line break inside the "${…}" of `braces`, each
//                      from its '$' to its '}', in the order they open).
//                      A word keeps an opening "${X:-" that stands in it,
//                      closed at its end, so it reads as X's value or its
//                      first default word; a '}' whose "${" an earlier word
//                      holds is dropped (its words come from the default
//                      alone). One word more than blanks, empty ones too
//                      (a quoted "" the text held may have stood there):
//                      the caller drops those its written text shows
//                      empty. `filled` (FilledAt) moves with the text.
//   is_splitting_default(text, open)
//                      the "${" at text[open] ('$') takes a default the
//                      shell splits: ":-", "-", ":=", "=", ":+" or "+"
//                      after its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/word_reading.h"

namespace remote::danger {

struct BraceSpan {
  size_t open = 0;   // the '$'
  size_t close = 0;  // the '}' (past the text's end while it is open)
};

struct CutWord {
  std::string text;
  FilledAt filled;

  bool operator==(const CutWord&) const = default;
};

std::vector<CutWord> cut_at_blanks(std::string_view text, const FilledAt& filled,
                                   const std::vector<BraceSpan>& braces,
                                   const std::vector<size_t>& blanks);

bool is_splitting_default(std::u32string_view text, size_t open);

}  // namespace remote::danger
