// Wrapped paragraphs appended to a list of screen lines, for the card and
// the other boxes of the frame. Each wraps its spans to `width` columns
// (tui/wrap/wrap_spans.h), the first row after `first` and every later row
// after `rest`, and appends the rows as lines not filled to the width.
//   push_wrapped_min8: the same at a width of at least 8 columns, so a very
//     narrow card still wraps readably.
//   push_indented: every row indented by one blank.
#pragma once

#include <cstddef>
#include <vector>

#include "tui/term/text.h"

namespace tui::draw {

using Spans = std::vector<term::Span>;

void push_wrapped(size_t width, std::vector<term::Line>& lines, Spans spans, Spans first,
                  Spans rest);
void push_wrapped_min8(size_t width, std::vector<term::Line>& lines, Spans spans, Spans first,
                       Spans rest);
void push_indented(size_t width, std::vector<term::Line>& lines, Spans spans);

}  // namespace tui::draw
