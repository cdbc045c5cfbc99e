// One paragraph of Markdown as styled spans: the text is cleaned for the
// terminal, escapes outside inline code undone and links written out; then
// "**" switches bold on and off (outside inline code) and "`" switches the
// inline-code colour, the markers themselves left out. A single "*", and
// "**" inside inline code, stay as text; an unclosed marker keeps its style
// to the end. Each span is the base style with those changes.
#pragma once

#include <string_view>
#include <vector>

#include "tui/term/text.h"
#include "tui/theme.h"

namespace tui::wrap {

std::vector<term::Span> inline_spans(std::string_view text, const term::Style& base,
                                     const Theme& theme);

}  // namespace tui::wrap
