/*
 * Builds lists of lines for the drawing code: a window copied from given lines, wrapped rows
 * turned into lines, and texts or spans sent through wrap_spans.
 */
#include "tui/draw/lines.h"

#include "tui/wrap/wrap_spans.h"

namespace tui::draw {

std::vector<term::Line> collect_line_copies(const std::vector<term::Line>& lines, size_t start,
                                            size_t count, bool dim) {
  std::vector<term::Line> out;
  // Comparing i - start with count, not i with start + count, cannot overflow for a huge count.
  for (size_t i = start; i < lines.size() && i - start < count; ++i) {
    out.push_back(lines[i]);
    if (dim) out.back().style.add_modifier(term::mod::kDim);
  }
  return out;
}

std::vector<term::Line> collect_wrapped_spans(std::vector<wrap::SpanRow> rows) {
  std::vector<term::Line> out;
  for (auto& row : rows) out.push_back(wrap::to_line(std::move(row)));
  return out;
}

std::vector<wrap::SpanRow> collect_chained_lines(std::string_view text, const term::Style& style,
                                                 size_t width) {
  const size_t w = width < 10 ? 0 : width - 10;
  std::vector<wrap::SpanRow> out;
  // A final line feed leaves an empty last piece, so "ab\n" gives "ab" and an empty row, and an
  // empty text gives one empty row.
  for (size_t at = 0;;) {
    const size_t nl = text.find('\n', at);
    const std::string_view piece = text.substr(at, nl == text.npos ? text.npos : nl - at);
    auto rows = wrap::wrap_spans({term::Span(std::string(piece), style)}, w, {}, {});
    if (rows.empty()) rows.emplace_back();
    for (auto& r : rows) out.push_back(std::move(r));
    if (nl == text.npos) return out;
    at = nl + 1;
  }
}

std::vector<term::Line> collect_consent_lines(const std::vector<term::Span>& spans, size_t width,
                                              const term::Span& first, const term::Span& rest) {
  std::vector<term::Line> out;
  // Each span is wrapped by itself, so each begins a new line with the first prefix.
  for (const auto& span : spans)
    for (auto& row : wrap::wrap_spans({span}, width, {first}, {rest}))
      out.push_back(wrap::to_line(std::move(row)));
  return out;
}

}  // namespace tui::draw
