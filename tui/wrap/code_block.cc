/*
 * Lays out a code block as styled lines in one pass. Label and code are cleaned for display before
 * they are measured, so widths count the characters really shown. Each code line is walked by
 * UTF-8 character, and a row closes when the next character would pass its limit.
 */
#include "tui/wrap/code_block.h"

#include <algorithm>

#include "base/utf8.h"
#include "remote/texts/display.h"
#include "tui/wrap/fit.h"

namespace tui::wrap {
namespace {

constexpr size_t kMaxRule = 40;
constexpr size_t kMinCodeWidth = 8;

std::string rule(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "─";
  return out;
}

// Has to run before measuring: code_char_width gives a raw tab no columns.
std::string tabs_as_blanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    if (ch == '\t')
      out += "    ";
    else
      out += ch;
  }
  return out;
}

// Control characters take no column; the rest their table width.
size_t code_char_width(char32_t c) {
  return (c < 0x20 || (c >= 0x7F && c <= 0x9F)) ? 0 : char_width(c);
}

}  // namespace

std::vector<term::Line> code_block_lines(std::string_view info,
                                         const std::vector<std::string>& code, size_t width,
                                         const Theme& theme) {
  const std::string label = remote::clean_display_text(info.empty() ? "코드" : info);
  // The 4 is "── " before the label and the blank after it. For "cpp" at width 20, taken is 7 and
  // the rule gets 13.
  const size_t taken = 4 + text_width(label);
  const size_t rule_len = std::min(width > taken ? width - taken : 0, kMaxRule);

  std::vector<term::Line> out;
  out.push_back(term::Line{term::Span("── ", theme.faint_style()),
                           term::Span(label, theme.muted_style()),
                           term::Span(" " + rule(rule_len), theme.faint_style())});

  const size_t code_width = std::max(width > 4 ? width - 4 : 0, kMinCodeWidth);
  for (const std::string& raw : code) {
    const std::string text = tabs_as_blanks(remote::clean_display_text(raw));
    if (text.empty()) {
      out.push_back(term::Line(term::Span("  ")));
      continue;
    }
    std::string row;
    size_t row_width = 0;
    bool continuation = false;
    const auto finish = [&] {
      out.push_back(term::Line{term::Span(continuation ? "    " : "  "), term::Span(row)});
      row.clear();
      row_width = 0;
      continuation = true;
    };
    for (size_t i = 0; i < text.size();) {
      const size_t at = i;
      const size_t w = code_char_width(utf8::next(text, i));
      // Continuation rows are indented two more, so they hold two fewer columns and end where the
      // first row does.
      const size_t limit = continuation ? code_width - 2 : code_width;
      if (!row.empty() && row_width + w > limit) finish();
      row.append(text, at, i - at);
      row_width += w;
    }
    // The loop closes a row only when another character is about to follow, so there is always
    // text left for this last row.
    finish();
  }

  out.push_back(term::Line(term::Span(rule(std::max<size_t>(rule_len, 2)), theme.faint_style())));
  return out;
}

}  // namespace tui::wrap
