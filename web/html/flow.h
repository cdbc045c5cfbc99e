// The renderer's inner steps, shared by its files.
//   RenderCtx: the page address, the mode, the blockquote depth, the
//     indentation the list items and definitions around the content give it
//     and the number of table cells it stands in.
//   Flow: a block flow: blocks joined by one blank line, with the inline
//     content between blocks gathered into a run that becomes a block of
//     its own; render_blocks runs one over a list of nodes.
//   render_block(element): one block element by its kind; render_inline
//     appends a node's inline rendering.
//   render_list, render_definitions, render_table: the block kinds with
//     items or cells.
// The depth counts element levels; below kMaxDepth blocks flatten to their
// text and inline content is dropped, which bounds the recursion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/html/node.h"

namespace web::html {

inline constexpr int kMaxDepth = 200;
// Quote marks ("> ", two columns a level) and the indentation of list items
// and definitions (their markers' widths) stand before a line for at most
// eight levels in all, as quotes alone do, and in at most 32 columns: eight
// levels of items numbered up to 99, or quotes around four levels numbered
// up to 999. Deeper levels add nothing, so that a page of short lines deep
// in quotes and lists cannot grow its rendering by its depth times its
// length.
inline constexpr int kMaxMarkedLevels = 8;
inline constexpr size_t kMaxPrefix = 32;
// A list number of more digits than this is no list marker to a Markdown
// reader, and nothing nests under it: its item indents its content by its
// width only while the whole stays within kMaxWidePrefix columns, so that
// levels of the widest numbers indent their lines no further than eight
// levels of "- ".
inline constexpr size_t kMaxMarkerDigits = 9;
inline constexpr size_t kMaxWidePrefix = 16;
// Tables escape the bars in their cells this many levels deep; a table in
// deeper cells leaves them, so that a bar deep in nested tables does not
// gather a backslash at every level.
inline constexpr int kMaxTableDepth = 8;
// The addresses that resolving links and images against the page address
// produces may take this many bytes per byte of the page, and this many
// more, in a rendering.
inline constexpr size_t kAddressBudgetPerByte = 4;
inline constexpr size_t kAddressBudget = size_t{1} << 20;
// Padding the short rows of tables may add this many bytes per byte of the
// page, and this many more, to a rendering. A table pads only within a few
// times its own text, but that text holds what the tables in its cells
// gave, padding included: without a bound shared by the whole rendering,
// tables nested in one another would each multiply the one inside.
inline constexpr size_t kPaddingBudgetPerByte = 2;
inline constexpr size_t kPaddingBudget = size_t{64} << 10;

struct RenderCtx;
// The columns one more quote or item may still put before the content's
// lines: none past eight levels, and what is left of `columns`.
size_t prefix_room(const RenderCtx& ctx, size_t columns = kMaxPrefix);

struct RenderCtx {
  std::string_view page_address;
  bool markdown = true;
  int quote_depth = 0;    // the quotes that mark the content
  size_t indent = 0;      // columns the enclosing items indent their content by
  int indent_levels = 0;  // the enclosing items that indent it
  int table_depth = 0;    // the table cells the content stands in
  // What resolving addresses may still produce, shared by the whole rendering.
  size_t* address_budget = nullptr;
  // What padding table rows may still add, shared likewise.
  size_t* padding_budget = nullptr;
};

class Flow {
 public:
  Flow(const RenderCtx& ctx, int depth) : ctx_(ctx), depth_(depth) {}
  void add(HtmlNode node);
  // Adds a finished block, unless it is whitespace only.
  void add_block(std::string_view block);
  void add_block(std::string&& block);
  std::string finish() &&;

 private:
  void flush_run();

  const RenderCtx& ctx_;
  int depth_;
  std::string out_;
  std::string run_;
};

std::string render_blocks(NodeRange nodes, const RenderCtx& ctx, int depth);
std::string render_block(HtmlNode element, const RenderCtx& ctx, int depth);
void render_inline(HtmlNode node, const RenderCtx& ctx, int depth, std::string& out);

std::string render_list(HtmlNode list, const RenderCtx& ctx, int depth);
std::string render_definitions(HtmlNode dl, const RenderCtx& ctx, int depth);
std::string render_table(HtmlNode table, const RenderCtx& ctx, int depth);

// Small text steps the block kinds share.
std::string_view trim_newlines(std::string_view s);
void trim_newlines_in_place(std::string& s);
// Every "\n\n", left to right without overlap, as "\n".
std::string tighten(std::string s);
// Room for `more` bytes after what s holds, growing at least twofold, so
// that a large piece is not appended into ever-doubled copies.
void reserve_more(std::string& s, size_t more);

}  // namespace web::html
