// Measuring, fitting and turning rows into lines, in display columns.
//   char_width, text_width: the screen's one width table (tui/term/width.h).
//   fit_width: a text made exactly `width` columns wide: filled with blanks,
//     or, when it is wider, cut to width - 1 columns and ended with "…" (a
//     blank fills the column a wide character left). At width 0 a text that
//     takes columns becomes "…" alone.
//   SpanRow: one screen row of spans before it becomes a line.
//   to_line: the row as a line; with a fill, blanks in the fill style bring
//     it up to the fill width and the line takes the fill style.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/term/text.h"
#include "tui/term/width.h"

namespace tui::wrap {

using term::char_width;
using term::text_width;

using SpanRow = std::vector<term::Span>;

std::string fit_width(std::string_view text, size_t width);

struct Fill {
  term::Style style;
  size_t width = 0;
};
term::Line to_line(SpanRow row, const std::optional<Fill>& fill = std::nullopt);

// The width of a row, and its text without styles.
size_t row_width(const SpanRow& row);
std::string row_text(const SpanRow& row);

}  // namespace tui::wrap
