// The agent's Markdown as transcript lines, read line by line (no full
// parser; a table is found by looking one line ahead):
//   "```lang" opens a fence and the next "```" closes it; the code lines
//     between become a code block (one left open is closed at the end);
//   a line holding "|" followed by a delimiter row and at least one body
//     row becomes a table (body rows run to the first empty line or line
//     without "|");
//   a blank line stays an empty line;
//   every other line is one paragraph: a rule (24 "─"), a quote ("│ " on
//     every row), a bullet ("• "), a numbered item ("N. ", also for "N)"),
//     a heading (bold, without its "#"), or plain text. Bullets and numbers
//     are indented two blanks per two blanks of leading white space, three
//     levels at most; plain text keeps its own.
// Code blocks and tables are laid out four columns narrower than `width`
// and shown after three blanks; paragraphs carry the three-blank margin of
// push_wrapped_paragraph. Inline markup goes through the inline styler.
// Every text is cleaned for the terminal on its way to a span.
#pragma once

#include <cstddef>
#include <string_view>

#include "tui/theme.h"
#include "tui/view/lines.h"

namespace tui::view {

void push_markdown(Lines& lines, std::string_view text, const Theme& theme, size_t width);

}  // namespace tui::view
