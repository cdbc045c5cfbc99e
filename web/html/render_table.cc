// Tables: a pipe table in Markdown (the first kept row as its header), rows
// of TAB-separated cells in text. The output stays within a few times the
// table's own text however its rows differ in length.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "web/html/elements.h"
#include "web/html/flow.h"
#include "web/html/text.h"

namespace web::html {
namespace {

// The kept rows' cells, their texts one after another.
struct Cells {
  std::string text;
  std::vector<size_t> ends;      // where each cell's text ends
  std::vector<size_t> row_ends;  // how many cells the rows up to each hold

  size_t rows() const { return row_ends.size(); }
  size_t row_begin(size_t r) const { return r == 0 ? 0 : row_ends[r - 1]; }
  size_t row_size(size_t r) const { return row_ends[r] - row_begin(r); }
  std::string_view cell(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }
  // The bytes of row r's cell texts together.
  size_t row_text(size_t r) const {
    const size_t end = row_ends[r] == 0 ? 0 : ends[row_ends[r] - 1];
    return end - (row_begin(r) == 0 ? 0 : ends[row_begin(r) - 1]);
  }
};

// Each row of the table and of its head, body and foot wrappers, in
// document order, to `row`; the caption is the last one met.
template <class Row>
void each_row(HtmlNode node, std::optional<HtmlNode>& caption, Row&& row) {
  for (HtmlNode child : node.children()) {
    if (child.is_text()) continue;
    switch (child.tag()) {
      case Tag::Tr:
        row(child);
        break;
      case Tag::Thead:
      case Tag::Tbody:
      case Tag::Tfoot:
        each_row(child, caption, row);
        break;
      case Tag::Caption:
        caption = child;
        break;
      default:
        break;
    }
  }
}

// The cell's content on one line: each run of whitespace one space, none at
// either end, and with `escape` a backslash before each bar; in one pass
// into room made once.
void append_cell_text(std::string& out, HtmlNode cell, const RenderCtx& ctx, int depth,
                      bool escape) {
  const std::string content = render_blocks(cell.children(), ctx, depth);
  const size_t bars = escape ? static_cast<size_t>(std::ranges::count(content, '|')) : 0;
  const size_t start = out.size();
  out.resize_and_overwrite(start + content.size() + bars, [&](char* buffer, size_t) {
    char* const first = buffer + start;
    char* w = first;
    bool pending_space = false;
    for (size_t i = 0; i < content.size();) {
      const auto b = static_cast<unsigned char>(content[i]);
      const size_t white = b == ' ' || (b >= '\t' && b <= '\r') ? 1
                           : b >= 0xC2                          ? white_at(content, i)
                                                                : 0;
      if (white != 0) {
        pending_space = w != first;
        i += white;
        continue;
      }
      if (pending_space) *w++ = ' ';
      pending_space = false;
      if (escape && content[i] == '|') *w++ = '\\';
      *w++ = content[i++];
    }
    return static_cast<size_t>(w - buffer);
  });
}

// Row r with `columns` cells, those it lacks empty.
void append_row(std::string& out, const Cells& cells, size_t r, size_t columns, bool markdown) {
  if (markdown) out += "| ";
  for (size_t i = 0; i < columns; ++i) {
    if (i > 0) out += markdown ? " | " : "\t";
    if (i < cells.row_size(r)) out += cells.cell(cells.row_begin(r) + i);
  }
  if (markdown) out += " |";
}

}  // namespace

std::string render_table(HtmlNode table, const RenderCtx& ctx, int depth) {
  RenderCtx in_cell = ctx;
  ++in_cell.table_depth;
  const bool escape = ctx.markdown && ctx.table_depth < kMaxTableDepth;
  std::optional<HtmlNode> caption;
  Cells cells;
  size_t columns = 1;
  each_row(table, caption, [&](HtmlNode row) {
    const size_t first = cells.ends.size();
    const size_t text_start = cells.text.size();
    bool any = false;
    for (HtmlNode cell : row.children()) {
      if (cell.is_text() || (cell.tag() != Tag::Td && cell.tag() != Tag::Th) || is_hidden(cell))
        continue;
      const size_t before = cells.text.size();
      append_cell_text(cells.text, cell, in_cell, depth + 2, escape);
      any = any || cells.text.size() > before;
      cells.ends.push_back(cells.text.size());
    }
    if (!any) {
      cells.ends.resize(first);
      cells.text.resize(text_start);
      return;
    }
    columns = std::max(columns, cells.ends.size() - first);
    cells.row_ends.push_back(cells.ends.size());
  });

  // Short rows are padded to the widest one while the padding stays within
  // twice the table's own text (its cells and their separators); past that
  // they stay as they are, so that one wide row cannot multiply every other.
  // The first row, the header of a pipe table, always spans every column.
  const size_t gap = ctx.markdown ? 3 : 1;
  const size_t own = cells.text.size() + gap * cells.ends.size();
  size_t padding = 0;
  for (size_t r = 1; r < cells.rows(); ++r) padding += (columns - cells.row_size(r)) * gap;
  // What padding adds is also taken from the page's budget, so that tables
  // nested in one another do not each pad a few times the one inside.
  bool pad = padding <= 2 * own;
  if (pad && ctx.padding_budget != nullptr) {
    pad = padding <= *ctx.padding_budget;
    if (pad) *ctx.padding_budget -= padding;
  }

  std::string out;
  if (caption) {
    std::string text = render_blocks(caption->children(), ctx, depth + 1);
    std::ranges::replace(text, '\n', ' ');
    if (!is_blank(text)) out = utf8::trim(text);
  }
  if (cells.rows() == 0) return out;
  if (!out.empty()) out += "\n\n";
  // The whole table's room at once: a large one is not written into
  // ever-doubled copies of itself.
  size_t size = out.size() + (ctx.markdown ? 2 + 6 * columns : 0);
  for (size_t r = 0; r < cells.rows(); ++r) {
    const size_t shown = r == 0 || pad ? columns : cells.row_size(r);
    size += (r > 0 ? 1 : 0) + cells.row_text(r) + gap * (shown - 1) + (ctx.markdown ? 4 : 0);
  }
  out.reserve(size);
  for (size_t r = 0; r < cells.rows(); ++r) {
    if (r > 0) out += '\n';
    append_row(out, cells, r, r == 0 || pad ? columns : cells.row_size(r), ctx.markdown);
    if (r == 0 && ctx.markdown) {
      out += "\n|";
      for (size_t c = 0; c < columns; ++c) out += " --- |";
    }
  }
  return out;
}

}  // namespace web::html
