// Display width of characters and texts in terminal columns, from the Unicode
// East Asian Width property and the general category:
//   char_width: 0 for control characters (U+0000..U+001F, U+007F..U+009F),
//     combining marks, format characters and the medial and final Hangul jamo;
//     2 for wide and full-width characters (Hangul syllables, CJK ideographs,
//     most emoji); 1 for everything else;
//   char_width_cjk: the same, with the East Asian ambiguous characters
//     ("·", "…", box drawing, arrows) counted as wide, as a terminal set up
//     for East Asian text draws them;
//   text_width: the sum of char_width over a UTF-8 text.
// Every width-aware layout of the full-screen chat measures with these: a
// frame's cells must line up with what the terminal draws, and only the
// Unicode tables say that (the ambiguous variant matches a terminal set for
// East Asian text). Text printed line by line keeps its own fixed rule,
// orvo::text::display_width (remote/texts/text.h). The Basic Multilingual
// Plane is looked up in a table built from the properties on first use.
#pragma once

#include <cstddef>
#include <string_view>

namespace tui::term {

unsigned char_width(char32_t c);
unsigned char_width_cjk(char32_t c);
size_t text_width(std::string_view s);

}  // namespace tui::term
