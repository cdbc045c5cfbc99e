// List steps of the frame drawer's own lines.
//   collect_line_copies: copies of at most `count` lines from `start` (none
//     past the end); with `dim`, each copy's line style is dimmed.
//   collect_wrapped_spans: wrapped rows as lines, nothing filled.
//   collect_chained_lines: a card text: each piece between line feeds in
//     `style`, wrapped at ten columns less than `width` (at least 4), a
//     piece that wraps to nothing giving one empty row.
//   collect_consent_lines: each span of the consent notice wrapped to
//     `width` after the two prefixes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tui/term/text.h"
#include "tui/wrap/fit.h"

namespace tui::draw {

std::vector<term::Line> collect_line_copies(const std::vector<term::Line>& lines, size_t start,
                                            size_t count, bool dim);
std::vector<term::Line> collect_wrapped_spans(std::vector<wrap::SpanRow> rows);
std::vector<wrap::SpanRow> collect_chained_lines(std::string_view text, const term::Style& style,
                                                 size_t width);
std::vector<term::Line> collect_consent_lines(const std::vector<term::Span>& spans, size_t width,
                                              const term::Span& first, const term::Span& rest);

}  // namespace tui::draw
