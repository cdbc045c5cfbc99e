/*
 * Lays the prompt out in one pass over its characters, noting the cursor when the pass reaches it.
 * A cursor on a character that wraps moves along with it, and a cursor past the last character is
 * placed after the loop. Widths are counted in display columns, not in characters or bytes.
 */
#include "tui/input/layout.h"

#include <algorithm>

#include "base/utf8.h"
#include "tui/term/width.h"

namespace tui::input {

namespace {

bool printable(char32_t c) {
  return c > 31 && !(c >= 127 && c <= 159);
}

}  // namespace

InputLayout layout_input_lines(const PromptInput& in, size_t width) {
  // A wide character needs two columns, so a narrower row could never hold one.
  const size_t usable = std::max<size_t>(width, 2);
  InputLayout out;
  out.rows.emplace_back();
  size_t row_width = 0;
  bool cursor_noted = false;
  const auto new_row = [&] {
    out.rows.emplace_back();
    row_width = 0;
  };

  for (size_t i = 0; i < in.chars.size(); ++i) {
    const char32_t c = in.chars[i];
    const bool cursor_here = i == in.cursor;
    if (cursor_here) {
      out.cursor_row = out.rows.size() - 1;
      out.cursor_col = row_width;
      cursor_noted = true;
    }
    if (c == U'\n') {
      new_row();
      continue;
    }
    // A blank stands in for a character the terminal cannot print, and it
    // takes its column like any blank.
    const size_t w = printable(c) ? std::max<size_t>(term::char_width(c), 1) : 1;
    // With "ab가" at width 3, 2 + 2 overruns, so the wide character opens the next row and a cursor
    // noted on it must follow.
    if (row_width + w > usable) {
      new_row();
      if (cursor_here) {
        out.cursor_row = out.rows.size() - 1;
        out.cursor_col = 0;
      }
    }
    utf8::append(out.rows.back(), printable(c) ? c : U' ');
    row_width += w;
  }

  if (!cursor_noted) {
    if (row_width < usable) {
      out.cursor_row = out.rows.size() - 1;
      out.cursor_col = row_width;
    } else {
      // With "abcd" at width 4 and the cursor at the end, no column is left, so it goes to row 1,
      // column 0.
      new_row();
      out.cursor_row = out.rows.size() - 1;
      out.cursor_col = 0;
    }
  }
  return out;
}

}  // namespace tui::input
