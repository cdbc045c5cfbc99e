// Markdown tables laid out to a width.
// table_lines: columns as wide as their widest cell (1 to 48 columns), two
// blanks apart; while they do not fit, the widest (the rightmost of equals)
// gives up one column, down to 6. The table is drawn as a grid (head row, a
// rule of "─" under each column, body rows, cells wrapped inside their
// column) unless a column had to shrink to 11 or less below its natural
// width or the columns still do not fit; then each body row becomes a
// record: per cell "label: value" with the value wrapped at the full width
// and continued two blanks in, a single "─" between records.
// table_row_lines: one row of the grid, in two passes: wrap_table_cells
// wraps every cell on its own at its column's width (a missing cell is
// empty), so a long cell grows downwards; pad_table_rows then lines up the
// k-th row of every column, each fitted to its column's width and two
// blanks apart, a column with fewer rows giving blanks. The row is as tall
// as its tallest cell, at least one line.
// collect_rules: the rule under a head cell of each width ("─" repeated).
#pragma once

#include <string>
#include <vector>

#include "tui/term/text.h"
#include "tui/theme.h"

namespace tui::wrap {

std::vector<term::Line> table_lines(const std::vector<std::string>& head,
                                    const std::vector<std::vector<std::string>>& rows, size_t width,
                                    const Theme& theme);

std::vector<std::vector<std::string>> wrap_table_cells(const std::vector<std::string>& cells,
                                                       const std::vector<size_t>& widths);
std::vector<term::Line> pad_table_rows(const std::vector<std::vector<std::string>>& wrapped,
                                       const std::vector<size_t>& widths, size_t height,
                                       const term::Style& style);
std::vector<std::string> collect_rules(const std::vector<size_t>& widths);

std::vector<term::Line> table_row_lines(const std::vector<size_t>& widths,
                                        const std::vector<std::string>& cells,
                                        const term::Style& style);

}  // namespace tui::wrap
