/*
 * Lays a table out in three steps: measure the columns, shrink them until they fit, then draw
 * either a grid or records. In the grid, table_row_lines wraps the cells of one row and pads them
 * to a common height, so the columns stay aligned over several lines. Records bypass the column
 * widths and wrap each value at the full width behind its label. The column count comes from the
 * longest row, head included, so short rows must be filled up.
 */
#include "tui/wrap/table.h"

#include <algorithm>
#include <numeric>

#include "tui/wrap/wrap_spans.h"

namespace tui::wrap {
namespace {

constexpr size_t kMaxColumn = 48;
constexpr size_t kGap = 2;
// A column is not narrowed below this by shrinking.
constexpr size_t kNarrowest = 6;
// A column this narrow, and narrower than its text, turns the table into records.
constexpr size_t kRecordAt = 11;

// Needs at least one column, since size() - 1 would wrap around at zero; table_lines returns early
// for that case. Widths {7, 5} give 7 + 5 + 2 = 14.
size_t grid_width(const std::vector<size_t>& widths) {
  return std::accumulate(widths.begin(), widths.end(), size_t{0}) + kGap * (widths.size() - 1);
}

term::Style head_style(const Theme& theme) {
  return term::Style().set_fg(theme.text).add_modifier(term::mod::kBold);
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> wrap_table_cells(const std::vector<std::string>& cells,
                                                       const std::vector<size_t>& widths) {
  std::vector<std::vector<std::string>> wrapped;
  for (size_t c = 0; c < widths.size(); ++c) {
    const std::string text = c < cells.size() ? cells[c] : std::string();
    std::vector<std::string> rows;
    // wrap_spans works with at least 4 columns whatever it is given. Shrinking stops at 6, so a
    // column from table_lines that is narrower than 4 has its natural width.
    for (const SpanRow& r : wrap_spans({term::Span(text)}, widths[c], {}, {}))
      rows.push_back(row_text(r));
    wrapped.push_back(std::move(rows));
  }
  return wrapped;
}

std::vector<term::Line> pad_table_rows(const std::vector<std::vector<std::string>>& wrapped,
                                       const std::vector<size_t>& widths, size_t height,
                                       const term::Style& style) {
  std::vector<term::Line> out;
  // Indexes wrapped by column, so it must hold one entry per width.
  for (size_t i = 0; i < height; ++i) {
    SpanRow row;
    for (size_t c = 0; c < widths.size(); ++c) {
      if (c > 0) row.emplace_back(std::string(kGap, ' '), style);
      const std::string text = i < wrapped[c].size() ? wrapped[c][i] : std::string();
      row.emplace_back(fit_width(text, widths[c]), style);
    }
    out.push_back(to_line(std::move(row)));
  }
  return out;
}

std::vector<std::string> collect_rules(const std::vector<size_t>& widths) {
  std::vector<std::string> rules;
  for (const size_t w : widths) rules.push_back(repeat("─", w));
  return rules;
}

std::vector<term::Line> table_row_lines(const std::vector<size_t>& widths,
                                        const std::vector<std::string>& cells,
                                        const term::Style& style) {
  const auto wrapped = wrap_table_cells(cells, widths);
  size_t height = 1;
  for (const auto& w : wrapped) height = std::max(height, w.size());
  return pad_table_rows(wrapped, widths, height, style);
}

std::vector<term::Line> table_lines(const std::vector<std::string>& head,
                                    const std::vector<std::vector<std::string>>& rows, size_t width,
                                    const Theme& theme) {
  size_t columns = head.size();
  for (const auto& r : rows) columns = std::max(columns, r.size());
  if (columns == 0) return {};

  // Starting at 1 keeps a column of empty cells visible in the rule.
  std::vector<size_t> widths(columns, 1);
  const auto widen = [&](const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], text_width(cells[c]));
  };
  widen(head);
  for (const auto& r : rows) widen(r);
  for (size_t& w : widths) w = std::min(w, kMaxColumn);
  // Taken after the cap, so a 60-column cell held to 48 does not count as shrunk and cannot by
  // itself force records.
  const std::vector<size_t> natural = widths;

  // Three columns of 30 take 94 with their gaps; at width 60 they end as 19, 19 and 18, because
  // the rightmost gives way first.
  while (grid_width(widths) > width) {
    // The widest column; on a tie the rightmost of them.
    size_t widest = 0;
    for (size_t c = 1; c < columns; ++c)
      if (widths[c] >= widths[widest]) widest = c;
    // If the widest is down to the limit, so are the others, and the loop would not end by
    // fitting.
    if (widths[widest] <= kNarrowest) break;
    --widths[widest];
  }

  // A grid that fits can still be given up: three columns of 30 at width 37 shrink to 11 each, 33
  // + 4 = 37. A column that is naturally 11 or narrower does not trigger this.
  bool records = grid_width(widths) > width;
  for (size_t c = 0; c < columns; ++c)
    records = records || (widths[c] <= kRecordAt && widths[c] < natural[c]);

  const term::Style head_s = head_style(theme);
  std::vector<term::Line> out;
  const auto append = [&out](std::vector<term::Line> lines) {
    for (auto& l : lines) out.push_back(std::move(l));
  };
  if (!records) {
    if (!head.empty()) {
      append(table_row_lines(widths, head, head_s));
      std::string rule;
      for (const std::string& r : collect_rules(widths)) {
        if (!rule.empty()) rule += std::string(kGap, ' ');
        rule += r;
      }
      out.push_back(term::Line(term::Span(std::move(rule), theme.faint_style())));
    }
    for (const auto& r : rows) append(table_row_lines(widths, r, {}));
    return out;
  }

  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_back(term::Line(term::Span("─", theme.faint_style())));
    for (size_t c = 0; c < rows[i].size(); ++c) {
      // The label is the first prefix, so it uses up width on the first row only. A cell beyond
      // the head gets the bare label ": ".
      const std::string label = (c < head.size() ? head[c] : std::string()) + ": ";
      for (SpanRow& r : wrap_spans({term::Span(rows[i][c])}, width, {term::Span(label, head_s)},
                                   {term::Span("  ")}))
        out.push_back(to_line(std::move(r)));
    }
  }
  return out;
}

}  // namespace tui::wrap
