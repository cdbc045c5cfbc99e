/*
 * Cleans the whole pasted text into a buffer, then inserts it at the cursor in one step.
 */
#include "tui/input/paste.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"

namespace tui::input {

void insert_pasted(PromptInput& input, std::string_view text) {
  std::vector<char32_t> add;
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = utf8::next(text, i);
    if (c == U'\r') {
      // i already stands past the CR, so skipping the LF makes the pair one line end.
      if (i < text.size() && text[i] == '\n') ++i;
      c = U'\n';
    }
    if (c == U'\t') c = U' ';
    if (c != U'\n' && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) continue;
    add.push_back(c);
  }
  // Keeps the insert position within the text.
  input.cursor = std::min(input.cursor, input.chars.size());
  input.chars.insert(input.chars.begin() + static_cast<ptrdiff_t>(input.cursor), add.begin(),
                     add.end());
  input.cursor += add.size();
}

}  // namespace tui::input
