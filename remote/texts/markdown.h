// Markdown of the agent's answers, rendered for a terminal line by line.
//   strip_markers_outside_code, render_links: the inline rewrites of
//     remote/texts/markdown_inline.h;
//   split_table_row, is_table_separator, is_table_row, is_rule_line,
//   parse_list_number: line tests and splitting;
//   render_table: a table laid out in columns of display width;
//   render_markdown_lines: a streamed answer tidied for showing now (a table
//     still arriving is held back, an open "`" or "**" is closed).
// None of them keeps state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/texts/markdown_inline.h"

namespace orvo::text {

// The cells of a table row, each trimmed, "\|" unescaped and links rendered.
std::vector<std::string> split_table_row(std::string_view line);
// The rule row under a table header: dashes between bars, optional colons.
bool is_table_separator(std::string_view line);
// A line whose trimmed text holds '|' and does not open a code fence.
bool is_table_row(std::string_view line);
// Three or more '-', '*' or '_' (all the same), spaces allowed.
bool is_rule_line(std::string_view line);

struct ListNumber {
  unsigned number = 0;
  std::string rest;  // the text after ". " or ") "
  bool operator==(const ListNumber&) const = default;
};
// "12. item" or "3) item": one to three digits, then ". " or ") ".
std::optional<ListNumber> parse_list_number(std::string_view line);

// The table laid out: columns two spaces apart, each as wide as its widest
// cell but at most `max_width`, a dash rule under a non-empty header, one
// line feed after each line.
std::string render_table(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows, size_t max_width);

// The part of a streamed answer to show now.
std::string render_markdown_lines(std::string_view s);

}  // namespace orvo::text
