/*
 * Pads or cuts text and span rows to a column width. fit_width handles plain text and may cut it;
 * to_line only pads, measuring with row_width.
 */
#include "tui/wrap/fit.h"

#include "base/utf8.h"

namespace tui::wrap {

std::string fit_width(std::string_view text, size_t width) {
  // Decided before the loop because limit is one column short: a text of exactly `width` columns
  // must keep its last character.
  const bool too_wide = text_width(text) > width;
  const size_t limit = width == 0 ? 0 : width - 1;
  std::string out;
  out.reserve(text.size() + width);
  size_t col = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8::next(text, i);
    const size_t with = col + char_width(c);
    // "가나다" at width 4 has limit 3: "가" reaches 2, "나" would reach 4, so "…" follows and one blank
    // fills up.
    if (too_wide && with > limit) {
      out += "…";
      ++col;
      break;
    }
    out.append(text.substr(at, i - at));
    col = with;
  }
  if (col < width) out.append(width - col, ' ');
  return out;
}

term::Line to_line(SpanRow row, const std::optional<Fill>& fill) {
  if (!fill) return term::Line(std::move(row));
  const size_t w = row_width(row);
  if (w < fill->width) row.emplace_back(std::string(fill->width - w, ' '), fill->style);
  term::Line line(std::move(row));
  line.style = fill->style;
  return line;
}

size_t row_width(const SpanRow& row) {
  size_t w = 0;
  for (const auto& s : row) w += s.width();
  return w;
}

std::string row_text(const SpanRow& row) {
  std::string out;
  for (const auto& s : row) out += s.content;
  return out;
}

}  // namespace tui::wrap
