// Tables: a pipe table in Markdown (the first kept row as its header), rows
// of TAB-separated cells in text. The output stays within a few times the
// table's own text however its rows differ in length.
#include <algorithm>
#include <optional>

#include "base/utf8.h"
#include "web/html/elements.h"
#include "web/html/flow.h"
#include "web/html/text.h"

namespace web::html {
namespace {

struct Parts {
  std::vector<HtmlNode> rows;
  std::optional<HtmlNode> caption;
};

// Rows of the table and of its head, body and foot wrappers, in document
// order; the caption is the last one met.
void collect(HtmlNode node, Parts& parts) {
  for (HtmlNode child : node.children()) {
    if (child.is_text()) continue;
    switch (child.tag()) {
      case Tag::Tr:
        parts.rows.push_back(child);
        break;
      case Tag::Thead:
      case Tag::Tbody:
      case Tag::Tfoot:
        collect(child, parts);
        break;
      case Tag::Caption:
        parts.caption = child;
        break;
      default:
        break;
    }
  }
}

std::string cell_text(HtmlNode cell, const RenderCtx& ctx, int depth) {
  const std::string collapsed = collapse_whitespace(render_blocks(cell.children(), ctx, depth));
  std::string text(utf8::trim(collapsed));
  if (ctx.markdown) replace_all(text, '|', "\\|");
  return text;
}

void append_row(std::string& out, const std::vector<std::string>& cells, size_t columns,
                bool markdown) {
  if (markdown) out += "| ";
  for (size_t i = 0; i < columns; ++i) {
    if (i > 0) out += markdown ? " | " : "\t";
    if (i < cells.size()) out += cells[i];
  }
  if (markdown) out += " |";
}

}  // namespace

std::string render_table(HtmlNode table, const RenderCtx& ctx, int depth) {
  Parts parts;
  collect(table, parts);
  std::vector<std::vector<std::string>> rows;
  size_t columns = 1;
  for (HtmlNode row : parts.rows) {
    std::vector<std::string> cells;
    bool any = false;
    for (HtmlNode cell : row.children()) {
      if (cell.is_text() || (cell.tag() != Tag::Td && cell.tag() != Tag::Th) || is_hidden(cell))
        continue;
      cells.push_back(cell_text(cell, ctx, depth + 2));
      any = any || !cells.back().empty();
    }
    if (!any) continue;
    columns = std::max(columns, cells.size());
    rows.push_back(std::move(cells));
  }

  // Short rows are padded to the widest one while the padding stays within
  // twice the table's own text (its cells and their separators); past that
  // they stay as they are, so that one wide row cannot multiply every other.
  // The first row, the header of a pipe table, always spans every column.
  const size_t gap = ctx.markdown ? 3 : 1;
  size_t own = 0;
  size_t padding = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const std::string& cell : rows[r]) own += cell.size() + gap;
    if (r > 0) padding += (columns - rows[r].size()) * gap;
  }
  const bool pad = padding <= 2 * own;

  std::string out;
  if (parts.caption) {
    std::string caption = render_blocks(parts.caption->children(), ctx, depth + 1);
    replace_all(caption, '\n', " ");
    if (!is_blank(caption)) out = utf8::trim(caption);
  }
  if (rows.empty()) return out;
  if (!out.empty()) out += "\n\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    append_row(out, rows[r], r == 0 || pad ? columns : rows[r].size(), ctx.markdown);
    if (r == 0 && ctx.markdown) {
      out += "\n|";
      for (size_t c = 0; c < columns; ++c) out += " --- |";
    }
  }
  return out;
}

}  // namespace web::html
