// A literal text (a command on an approval card) wrapped character by
// character with its invisible parts shown: every tab as the theme's tab
// mark, every line end as the line-end mark, and the blanks at the end of a
// line (all of them on a line of blanks only) as the blank mark; a plain
// blank that lands at the start or end of a row shows as the blank mark too.
// The first row of each line holds `width` columns (at least 6); a
// continuation row leaves room for the continuation mark it begins with.
// Every mark takes the columns its glyph really takes, so nothing at the end
// of a row is cut off unseen. Marks are drawn in the mark style, the rest in
// the text style. Never empty.
#pragma once

#include <string_view>
#include <vector>

#include "tui/theme.h"
#include "tui/wrap/fit.h"

namespace tui::wrap {

std::vector<SpanRow> wrap_visible(std::string_view text, size_t width,
                                  const term::Style& text_style, const term::Style& mark_style,
                                  const Theme& theme);

}  // namespace tui::wrap
