// Shape folding: typographic dashes, quotation marks and blanks read as their
// plain ASCII forms, one character for one, so that a text typed with plain
// quotes finds the same text written with curly ones.
//   fold_char(c)                 the plain form of one character
//   push_str_pieces(text, out)   appends the folded text
//   fold_shapes(text)            the folded text
//   fold_with_offsets(text)      the folded text and, for each of its bytes,
//                                the offset in `text` of the character it
//                                came from (plus one entry for the end)
// Characters that do not fold are copied byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace remote::edit {

char32_t fold_char(char32_t c);
void push_str_pieces(std::string_view text, std::string& output);
std::string fold_shapes(std::string_view text);

struct FoldedText {
  std::string text;
  std::vector<size_t> origin;  // text.size() + 1 entries
};
FoldedText fold_with_offsets(std::string_view text);

}  // namespace remote::edit
