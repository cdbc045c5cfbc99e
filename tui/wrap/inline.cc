/*
 * Turns a Markdown paragraph into spans with one scan and two switches, bold and code. Text
 * gathers in current and is emitted before a switch flips, so it gets the style it was read under.
 */
#include "tui/wrap/inline.h"

#include "remote/texts/display.h"
#include "remote/texts/markdown_inline.h"

namespace tui::wrap {

std::vector<term::Span> inline_spans(std::string_view text, const term::Style& base,
                                     const Theme& theme) {
  using orvo::text::render_links;
  using orvo::text::strip_markers_outside_code;
  const std::string s = render_links(strip_markers_outside_code(remote::clean_display_text(text)));

  std::vector<term::Span> out;
  bool bold = false, code = false;
  std::string current;
  const auto emit = [&] {
    // Adjacent markers, as in "****", leave no empty span.
    if (current.empty()) return;
    term::Style style = base;
    if (code) style.set_fg(theme.blue);
    if (bold) style.add_modifier(term::mod::kBold);
    out.emplace_back(std::move(current), style);
    current.clear();
  };
  // Going byte by byte is enough: the ASCII markers never occur inside a multi-byte UTF-8
  // character.
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '`') {
      emit();
      code = !code;
    } else if (ch == '*' && !code && i + 1 < s.size() && s[i + 1] == '*') {
      emit();
      bold = !bold;
      ++i;
    } else {
      current += ch;
    }
  }
  emit();
  return out;
}

}  // namespace tui::wrap
