/*
 * Wraps styled spans to a width and appends the rows to the caller's list, leaving what is already
 * there. The variants differ in the least width or the indent and end in push_wrapped.
 */
#include "tui/draw/card_text.h"

#include <algorithm>

#include "tui/draw/lines.h"
#include "tui/wrap/wrap_spans.h"

namespace tui::draw {

void push_wrapped(size_t width, std::vector<term::Line>& lines, Spans spans, Spans first,
                  Spans rest) {
  for (term::Line& line : collect_wrapped_spans(wrap::wrap_spans(spans, width, first, rest)))
    lines.push_back(std::move(line));
}

void push_wrapped_min8(size_t width, std::vector<term::Line>& lines, Spans spans, Spans first,
                       Spans rest) {
  // A width of 3 is treated as 8, so rows can exceed it.
  push_wrapped(std::max<size_t>(width, 8), lines, std::move(spans), std::move(first),
               std::move(rest));
}

void push_indented(size_t width, std::vector<term::Line>& lines, Spans spans) {
  push_wrapped(width, lines, std::move(spans), {term::Span(" ")}, {term::Span(" ")});
}

}  // namespace tui::draw
