/*
 * Rewrites a finished buffer in place, cell by cell, changing symbols and nothing else.
 */
#include "tui/draw/ambiguous.h"

#include "base/utf8.h"
#include "tui/term/width.h"

namespace tui::draw {
namespace {

char stand_in(char32_t c) {
  switch (c) {
    case U'·':
    case U'─':
    case U'━':
    case U'═':
      return '-';
    case U'…':
      return '~';
    case U'│':
    case U'┃':
    case U'║':
      return '|';
    case U'←':
      return '<';
    case U'↑':
      return '^';
    case U'→':
      return '>';
    case U'↓':
      return 'v';
    default:
      return c >= 0x2500 && c <= 0x257F ? '+' : '*';
  }
}

}  // namespace

void fix_ambiguous_cells(term::Buffer& buf) {
  for (term::Cell& cell : buf.cells()) {
    const std::string& s = cell.symbol;
    // 0xC2 is the lowest byte that can begin a multi-byte character in valid UTF-8, so ASCII cells
    // leave before any decoding.
    if (s.empty() || static_cast<unsigned char>(s[0]) < 0xC2) continue;  // below U+0080
    size_t i = 0;
    const char32_t c = utf8::next(s, i);
    // i now stands after the first character; a symbol with more, such as a combining mark, is
    // kept.
    if (i != s.size() || c < 0xA0) continue;  // one character, from U+00A0 on
    if (term::char_width(c) != 1 || term::char_width_cjk(c) != 2) continue;
    cell.symbol.assign(1, stand_in(c));
  }
}

}  // namespace tui::draw
