// Word wrapping of styled text into screen rows.
// wrap_spans(spans, width, first prefix, continuation prefix): the first row
// begins with the first prefix and every later row with the continuation
// prefix, both counting towards the width (at least 4). Rows break at
// blanks and after "(", ",", ".", "/" and ":" inside a word; a word longer
// than a row is broken where the row ends, each row taking at least one
// character. A line feed ends a row; a tab counts as four blanks. Blanks at
// the start of a row and past the width are dropped, and so are a row's
// trailing blanks. Styles carry over: a span split across rows keeps its
// style on both. Never empty: a text without characters gives one row
// holding the first prefix.
#pragma once

#include <vector>

#include "tui/wrap/fit.h"

namespace tui::wrap {

std::vector<SpanRow> wrap_spans(const std::vector<term::Span>& spans, size_t width,
                                const std::vector<term::Span>& first_prefix,
                                const std::vector<term::Span>& continuation_prefix);

}  // namespace tui::wrap
