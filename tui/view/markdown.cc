/*
 * Turns Markdown into styled transcript lines in one forward pass. push_markdown builds a Reader
 * for one text; read() splits the source and passes each index to line(), which consumes that
 * line, or several for a table, and returns the last one used. Between lines only the open fence
 * and its collected code are remembered. What is not fence, code, blank or table ends in
 * paragraph(), which picks style and margin from the line's first characters.
 */
#include "tui/view/markdown.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "remote/texts/display.h"
#include "remote/texts/markdown.h"
#include "tui/view/roles.h"
#include "tui/wrap/code_block.h"
#include "tui/wrap/inline.h"
#include "tui/wrap/table.h"

namespace tui::view {
namespace {

constexpr std::string_view kFence = "```";

// Source lines: split at "\n" and "\r\n"; a final line end adds no line.
std::vector<std::string_view> source_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\n" gives one line, "\n\n" two empty
  // ones.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == text.npos ? text.size() : end + 1;
    if (end == text.npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // next differs from end only when a line feed was found, so a "\r" that ends the text stays.
    if (next != end && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = next;
  }
  return out;
}

bool is_fence(std::string_view ts) {
  return ts.size() > 2 && ts.starts_with(kFence);
}

std::vector<std::string> clean_cells(std::string_view row) {
  std::vector<std::string> cells = orvo::text::split_table_row(row);
  for (auto& c : cells) c = remote::clean_display_text(c);
  return cells;
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

class Reader {
 public:
  Reader(Lines& lines, const Theme& theme, size_t width)
      : lines_(lines),
        theme_(theme),
        roles_(roles_of(theme)),
        width_(width),
        block_width_(width < 4 ? 0 : width - 4) {}

  void read(std::string_view text) {
    const auto src = source_lines(text);
    for (size_t i = 0; i < src.size(); ++i) i = line(src, i);
    // Code reaches the screen only through close_fence(), so an unclosed block would be lost
    // without this.
    if (fence_) close_fence();
  }

 private:
  // Handles source line i; gives the index of the last line it consumed.
  size_t line(const std::vector<std::string_view>& src, size_t i) {
    // te keeps the leading blanks, from which the nesting depth is taken; ts starts at the first
    // visible character, where markers are tested.
    const std::string_view te = utf8::trim_end(src[i]);
    const std::string_view ts = utf8::trim_start(te);
    // While a fence is open, any fence line closes it, even one with text after the backticks;
    // that text is dropped.
    if (is_fence(ts)) {
      if (fence_)
        close_fence();
      else
        fence_ = std::string(utf8::trim(ts.substr(kFence.size())));
      return i;
    }
    if (fence_) {
      // The untrimmed line is stored, so code keeps its indentation.
      code_.emplace_back(src[i]);
      return i;
    }
    if (ts.empty()) {
      push_blank(lines_);
      return i;
    }
    // Body rows start at i + 2. Without one, only line i is consumed, as a paragraph, and the
    // delimiter row is read on its own next.
    if (ts.find('|') != ts.npos && i + 1 < src.size() &&
        orvo::text::is_table_separator(src[i + 1])) {
      size_t end = i + 2;
      while (end < src.size()) {
        const std::string_view row = utf8::trim(src[end]);
        // A fence line ends the table even when it holds a "|"; taken as a row, it would never
        // open its code block.
        if (row.empty() || row.find('|') == row.npos || row.starts_with(kFence)) break;
        ++end;
      }
      if (end > i + 2) {
        std::vector<std::vector<std::string>> rows;
        for (size_t r = i + 2; r < end; ++r) rows.push_back(clean_cells(src[r]));
        push_indented_block(lines_,
                            wrap::table_lines(clean_cells(src[i]), rows, block_width_, theme_));
        // With the header at 4 and body rows at 6 and 7, end is 8 and 7 is returned, so reading
        // goes on at 8.
        return end - 1;
      }
    }
    paragraph(te, ts);
    return i;
  }

  // Needs an open fence, since it dereferences fence_. Both members are emptied so that the next
  // block starts afresh.
  void close_fence() {
    push_indented_block(lines_, wrap::code_block_lines(*fence_, code_, block_width_, theme_));
    fence_.reset();
    code_.clear();
  }

  void paragraph(std::string_view te, std::string_view ts) {
    // Both views end at the same place, so the difference in size is the leading white space in
    // bytes. Four blanks give two levels; eight would give four and are held at three.
    const size_t lead = te.size() - ts.size();
    const std::string nest = repeat("  ", std::min<size_t>(lead / 2, 3));
    const auto spans = [&](std::string_view s, const term::Style& base) {
      return wrap::inline_spans(s, base, theme_);
    };
    // Tested before the bullets, so that a rule beginning with "- " or "* " is not taken for an
    // item.
    if (orvo::text::is_rule_line(ts)) {
      push_wrapped_paragraph(lines_, {term::Span(repeat("─", 24), roles_.muted)}, width_);
    } else if (ts.starts_with('>')) {
      const term::Span bar("│ ", roles_.muted);
      push_wrapped_paragraph(lines_, spans(utf8::trim_start(ts.substr(1)), roles_.muted), width_,
                             {bar}, bar);
    } else if (ts.size() >= 2 && (ts.starts_with("- ") || ts.starts_with("* "))) {
      push_wrapped_paragraph(lines_, spans(ts.substr(2), roles_.plain), width_,
                             {term::Span(nest + "• ", roles_.red)}, term::Span(nest + "  "));
    } else if (const auto item = orvo::text::parse_list_number(ts)) {
      const std::string marker = nest + std::to_string(item->number) + ". ";
      // Bytes equal columns here: a top-level item 12 has the marker "12. ", and its later rows
      // get four blanks.
      const size_t marker_chars = marker.size();  // ASCII only
      push_wrapped_paragraph(lines_, spans(item->rest, roles_.plain), width_,
                             {term::Span(marker, roles_.red)},
                             term::Span(std::string(marker_chars, ' ')));
    } else if (ts.starts_with('#')) {
      // A line of "#" alone gives an empty heading; passing npos on to substr would throw.
      const std::string_view rest = utf8::trim(
          ts.substr(ts.find_first_not_of('#') == ts.npos ? ts.size() : ts.find_first_not_of('#')));
      push_wrapped_paragraph(lines_, spans(rest, roles_.bold), width_);
    } else {
      push_wrapped_paragraph(lines_, spans(te, roles_.plain), width_);
    }
  }

  Lines& lines_;
  const Theme& theme_;
  const Roles roles_;
  const size_t width_;
  // Four columns less than width_, or 0 when width_ is below 4, where the unsigned subtraction
  // would wrap around.
  const size_t block_width_;
  // Holds a value exactly while a fence is open. An empty string is an open fence without a
  // language, so test for presence, not for text.
  std::optional<std::string> fence_;  // the open fence's language
  std::vector<std::string> code_;
};

}  // namespace

void push_markdown(Lines& lines, std::string_view text, const Theme& theme, size_t width) {
  Reader(lines, theme, width).read(text);
}

}  // namespace tui::view
