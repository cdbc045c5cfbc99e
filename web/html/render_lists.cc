// Lists and definition lists: tight, one line per item, nested content
// indented under its item's marker (within the room prefix_room leaves).
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/utf8.h"
#include "web/html/elements.h"
#include "web/html/flow.h"
#include "web/html/text.h"

namespace web::html {
namespace {

// The first number of an ordered list: its start attribute when that is an
// unsigned decimal number, else 1.
uint64_t first_number(HtmlNode list) {
  const auto start = list.attr("start");
  if (!start || start->empty()) return 1;
  uint64_t n = 0;
  const char* end = start->data() + start->size();
  const auto [stop, ec] = std::from_chars(start->data(), end, n);
  return ec == std::errc() && stop == end ? n : 1;
}

// The indentation of an item's later lines under `marker`: its width,
// within the room the levels around leave (less for a number too long to
// be a list marker).
size_t indent_under(const RenderCtx& ctx, std::string_view marker) {
  const bool wide = marker.size() > kMaxMarkerDigits + 2;
  return std::min(marker.size(), prefix_room(ctx, wide ? kMaxWidePrefix : kMaxPrefix));
}

// The context for the content of an item indented by `indent`.
RenderCtx item_context(const RenderCtx& ctx, size_t indent) {
  RenderCtx inner = ctx;
  inner.indent += indent;
  if (indent > 0) ++inner.indent_levels;
  return inner;
}

// `first` before the first line, `rest` before every later non-empty line;
// written straight into room made once.
void append_indented(std::string& out, std::string_view text, std::string_view first,
                     std::string_view rest) {
  const size_t later = rest.empty() ? 0 : static_cast<size_t>(std::ranges::count(text, '\n'));
  const size_t start = out.size();
  reserve_more(out, first.size() + text.size() + later * rest.size());
  out.resize_and_overwrite(out.capacity(), [&](char* buffer, size_t) {
    char* w = std::ranges::copy(first, buffer + start).out;
    if (rest.empty()) return static_cast<size_t>(std::ranges::copy(text, w).out - buffer);
    for (size_t i = 0; i < text.size(); ++i) {
      *w++ = text[i];
      if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n')
        for (const char c : rest) *w++ = c;  // a few spaces: no call per line
    }
    return static_cast<size_t>(w - buffer);
  });
}

void add_item(std::string& out, std::string_view item) {
  if (!out.empty()) out += '\n';
  out += item;
}

}  // namespace

std::string render_list(HtmlNode list, const RenderCtx& ctx, int depth) {
  const bool ordered = list.tag() == Tag::Ol;
  uint64_t number = first_number(list);
  std::string out;
  for (HtmlNode child : list.children()) {
    if (child.is_text()) {
      if (!is_blank(child.text())) add_item(out, utf8::trim(collapse_whitespace(child.text())));
      continue;
    }
    if (is_hidden(child)) continue;
    if (child.tag() != Tag::Li) {
      const std::string item = tighten(render_block(child, ctx, depth + 1));
      if (!is_blank(item)) add_item(out, item);
      continue;
    }
    const std::string marker = ordered ? std::to_string(number) + ". " : "- ";
    const size_t indent = indent_under(ctx, marker);
    const std::string item =
        tighten(render_blocks(child.children(), item_context(ctx, indent), depth + 1));
    if (is_blank(item)) continue;
    ++number;
    if (!out.empty()) out += '\n';
    append_indented(out, item, marker, std::string(indent, ' '));
  }
  return out;
}

std::string render_definitions(HtmlNode dl, const RenderCtx& ctx, int depth) {
  const size_t indent = indent_under(ctx, ": ");
  std::string out;
  for (HtmlNode child : dl.children()) {
    if (child.is_text() || is_hidden(child)) continue;
    const bool definition = ctx.markdown && child.tag() == Tag::Dd;
    const std::string entry = tighten(
        render_blocks(child.children(), definition ? item_context(ctx, indent) : ctx, depth + 1));
    if (is_blank(entry)) continue;
    if (!out.empty()) out += '\n';
    if (ctx.markdown && child.tag() == Tag::Dt) {
      out += "**";
      out += utf8::trim(entry);
      out += "**";
    } else if (definition) {
      append_indented(out, entry, ": ", std::string(indent, ' '));
    } else {
      out += entry;
    }
  }
  return out;
}

}  // namespace web::html
