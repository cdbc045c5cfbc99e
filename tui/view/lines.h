// How every block of the transcript view is appended to the one growing
// list of screen lines, so that the transcript keeps one left margin of
// three blanks.
//   push_wrapped_paragraph: the spans wrapped to `width` columns (indent and
//     prefixes included; below 4 counts as 4); the first row begins with
//     the indent and the prefix spans, every later row with the indent and
//     the continuation span when there is one.
//   push_prefixed_paragraph: the same without an indent of its own: the
//     prefix spans are the whole margin of the first row, three blanks that
//     of every later row.
//   push_wrapped_rows: the wrapper under both, with any two prefixes.
//   push_line: one ready line.
//   push_indented_block: ready lines (a table, a code block), each after the
//     three-blank margin.
//   push_unique_entry: a paragraph of `text` after `prefix` (both in
//     `style`, later rows two blanks in), once per seen-list; an empty text
//     is never shown.
// As a second line of defence behind the cleaning of server texts, every
// C0 and C1 control character that still reaches a span is written as
// "\u{XXXX}" (the wrapper keeps tab and line feed, which lay the text out),
// and a broken UTF-8 sequence as U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/term/text.h"

namespace tui::view {

using Lines = std::vector<term::Line>;
using Spans = std::vector<term::Span>;

inline constexpr std::string_view kIndent = "   ";

void push_wrapped_paragraph(Lines& lines, const Spans& spans, size_t width,
                            const Spans& prefix = {},
                            const std::optional<term::Span>& continuation = std::nullopt);
void push_prefixed_paragraph(Lines& lines, const Spans& spans, size_t width, const Spans& prefix);
void push_wrapped_rows(Lines& lines, const Spans& spans, size_t width, const Spans& first,
                       const Spans& continuation);
void push_line(Lines& lines, term::Line line);
void push_indented_block(Lines& lines, std::vector<term::Line> block);
// The blank line between blocks: no spans, the default style.
void push_blank(Lines& lines);
void push_unique_entry(std::vector<std::string>& seen, size_t width, Lines& lines, std::string text,
                       const term::Style& style, std::string_view prefix);

// Whether a text holds a C0 or C1 control character (tab and line feed
// count unless `layout` allows them) or broken UTF-8, and the text with them
// escaped or replaced.
bool has_controls(std::string_view text, bool layout);
std::string escape_controls(std::string_view text, bool layout);

}  // namespace tui::view
