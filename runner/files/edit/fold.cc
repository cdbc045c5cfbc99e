#include "runner/files/edit/fold.h"

#include "base/utf8.h"

namespace remote::edit {
namespace {

// Calls emit(folded bytes, offset of the character in `text`) for every
// character of the text.
template <typename Emit>
void fold_each(std::string_view text, Emit emit) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(text, i);
    const char32_t folded = fold_char(c);
    if (folded == c) {
      emit(text.substr(at, i - at), at);
    } else {
      const char plain = static_cast<char>(folded);
      emit(std::string_view(&plain, 1), at);
    }
  }
}

}  // namespace

char32_t fold_char(char32_t c) {
  if (c == 0x00A0 || (c >= 0x2002 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
    return ' ';
  if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) return '-';
  if (c >= 0x2018 && c <= 0x201B) return '\'';
  if (c >= 0x201C && c <= 0x201F) return '"';
  return c;
}

void push_str_pieces(std::string_view text, std::string& output) {
  fold_each(text, [&](std::string_view piece, size_t) { output += piece; });
}

std::string fold_shapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  push_str_pieces(text, out);
  return out;
}

FoldedText fold_with_offsets(std::string_view text) {
  FoldedText out;
  out.text.reserve(text.size());
  out.origin.reserve(text.size() + 1);
  fold_each(text, [&](std::string_view piece, size_t at) {
    out.text += piece;
    out.origin.insert(out.origin.end(), piece.size(), at);
  });
  out.origin.push_back(text.size());
  return out;
}

}  // namespace remote::edit
