// Markdown tables laid out to a width.
// table_lines: columns as wide as their widest cell (1 to 48 columns), two
// blanks apart; while they do not fit, the widest (the rightmost of equals)
// gives up one column, down to 6. The table is drawn as a grid (head row, a
// rule of "─" under each column, body rows, cells wrapped inside their
// column) unless a column had to shrink to 11 or less below its natural
// width or the columns still do not fit; then each body row becomes a
// record: per cell "label: value" with the value wrapped at the full width
// and continued two blanks in, a single "─" between records.
// table_row_lines: one row of the grid: every cell wrapped at its column's
// width and each of its rows fitted to that width; the row is as tall as
// its tallest cell.
#pragma once

#include <string>
#include <vector>

#include "tui/term/text.h"
#include "tui/theme.h"

namespace tui::wrap {

std::vector<term::Line> table_lines(const std::vector<std::string>& head,
                                    const std::vector<std::vector<std::string>>& rows, size_t width,
                                    const Theme& theme);

std::vector<term::Line> table_row_lines(const std::vector<size_t>& widths,
                                        const std::vector<std::string>& cells,
                                        const term::Style& style);

}  // namespace tui::wrap
