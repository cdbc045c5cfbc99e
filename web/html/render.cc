/*
 * Turns an HTML document into Markdown or plain text by walking the parsed tree with functions
 * that call one another. A Flow sorts sibling nodes into blocks, rendered through render_block,
 * and runs of inline content, which render_inline appends to a pending string; container elements
 * lead back into render_blocks with a greater depth. The RenderCtx travels by const reference and
 * is copied where a quote deepens it, while its budgets are reached through pointers, so the
 * copies draw on the same totals. Beyond kMaxDepth the walk stops descending.
 */
#include "web/html/render.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "web/html/elements.h"
#include "web/html/flow.h"
#include "web/html/links.h"
#include "web/html/parse.h"
#include "web/html/text.h"

namespace web::html {
namespace {

// The body's children, or the html element's when it has no body, or the
// whole document when it has no html element.
NodeRange start_nodes(NodeRange top) {
  for (HtmlNode node : top) {
    if (node.is_text() || node.tag() != Tag::Html) continue;
    for (HtmlNode child : node.children())
      if (!child.is_text() && child.tag() == Tag::Body) return child.children();
    // The first top-level html element decides: without a body, its other children are rendered,
    // head included, and later top-level nodes are not looked at.
    return node.children();
  }
  return top;
}

std::string render_document(std::string_view html, RenderCtx ctx) {
  const HtmlTree tree = parse(html);
  ctx.page_address = resolution_base(ctx.page_address);
  // Both budgets grow with the input and have a fixed part, so a short page still gets an
  // allowance. They are locals that ctx points to, which holds because the rendering is finished
  // before this function returns.
  size_t address_budget = kAddressBudgetPerByte * html.size() + kAddressBudget;
  ctx.address_budget = &address_budget;
  size_t padding_budget = kPaddingBudgetPerByte * html.size() + kPaddingBudget;
  ctx.padding_budget = &padding_budget;
  return tidy(render_blocks(start_nodes(tree.top()), ctx, 0));
}

// The address a link or image shows: the value resolved against the page
// address while the page's budget lasts, else the value as written (as
// when resolving fails). Each resolution spends what it produces, and is
// not tried when the page address and the value together would outrun
// what is left: a long page path cannot come back, or be read, once for
// every short reference.
std::optional<std::string> shown_address(std::string_view value, const RenderCtx& ctx) {
  if (ctx.address_budget == nullptr || ctx.page_address.empty())
    return resolve_link(value, ctx.page_address);
  size_t& budget = *ctx.address_budget;
  // With 100 bytes left, a 30-byte page address and a 10-byte value pass, and a 35-byte result
  // leaves 65. With 39 left the value would be shown as written and nothing spent.
  if (ctx.page_address.size() + value.size() > budget) return resolve_link(value, {});
  auto address = resolve_link(value, ctx.page_address);
  // The result may be longer than what is left, so the charge is capped; the unsigned budget then
  // stops at zero instead of wrapping to a huge number.
  if (address) budget -= std::min(address->size(), budget);
  return address;
}

std::string heading(HtmlNode h, const RenderCtx& ctx, int depth) {
  std::string flow = render_blocks(h.children(), ctx, depth);
  // A heading must stay on one line, so line breaks and the blank lines between inner blocks turn
  // into spaces.
  std::ranges::replace(flow, '\n', ' ');
  const std::string_view text = utf8::trim(flow);
  if (text.empty()) return {};
  if (!ctx.markdown) return std::string(text);
  // Counts from H1, so H1 to H6 must stay consecutive and in order in Tag: H3 is two past H1 and
  // gives "###".
  const int level = static_cast<int>(h.tag()) - static_cast<int>(Tag::H1) + 1;
  return std::string(static_cast<size_t>(level), '#') + " " + std::string(text);
}

// The language a code block names in its class: "language-x" or "lang-x".
std::string code_language(HtmlNode pre) {
  std::optional<std::string> cls;
  for (HtmlNode child : pre.children()) {
    if (child.is_text() || child.tag() != Tag::Code) continue;
    // The first code child that has a class attribute settles the matter, even if that class names
    // no language; the class of the pre element counts only when no code child has one.
    if ((cls = child.attr("class"))) break;
  }
  if (!cls) cls = pre.attr("class");
  if (!cls) return {};
  const std::string_view value = *cls;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && white_at(value, i) != 0) i += white_at(value, i);
    const size_t start = i;
    while (i < value.size() && white_at(value, i) == 0) ++i;
    // For "hl language-c++" the token "hl" matches no prefix and the next one returns "c++". White
    // space at the end leaves an empty token, which matches nothing.
    const std::string_view token = value.substr(start, i - start);
    for (std::string_view prefix : {"language-", "lang-"})
      if (token.starts_with(prefix)) return std::string(token.substr(prefix.size()));
  }
  return {};
}

std::string code_block(HtmlNode pre, const RenderCtx& ctx) {
  std::string all;
  for (HtmlNode child : pre.children()) all += raw_text(child);
  // Only newlines at the ends go, so the first line of code keeps its indentation. The view points
  // into `all`, which must stay unchanged until the text is copied out.
  const std::string_view text = trim_newlines(all);
  if (!ctx.markdown) return std::string(text);
  // One backtick more than the longest run in the text, and at least three.
  size_t longest = 0;
  // Jumps from run to run: in "a``b`c" it measures 2 at index 1, then 1 at index 4, so the fence
  // stays at 3. A run of 4 would make it 5, since a shorter or equal fence could be closed by the
  // code itself.
  for (size_t i = text.find('`'); i != std::string_view::npos; i = text.find('`', i)) {
    const size_t end = std::min(text.find_first_not_of('`', i), text.size());
    longest = std::max(longest, end - i);
    i = end;
  }
  const size_t fence = std::max<size_t>(3, longest + 1);
  const std::string language = code_language(pre);
  std::string out;
  out.reserve(2 * fence + language.size() + text.size() + 2);
  out.append(fence, '`');
  out += language;
  out += '\n';
  out += text;
  out += '\n';
  out.append(fence, '`');
  return out;
}

// Every line marked; a blank line is ">" alone, and a run of them one, as
// the final clean-up leaves blank lines outside quotes.
std::string quote(HtmlNode q, const RenderCtx& ctx, int depth) {
  // The mark "> " takes two columns; when they are not there the children are rendered unmarked,
  // so the content survives deep nesting.
  if (!ctx.markdown || prefix_room(ctx) < 2) return render_blocks(q.children(), ctx, depth);
  RenderCtx inner = ctx;
  // Counted before the children are rendered, so that prefix_room inside them allows for this
  // mark. The change is made on a copy, which leaves the siblings of the quote at their own depth.
  ++inner.quote_depth;
  const std::string body = render_blocks(q.children(), inner, depth);
  if (is_blank(body)) return {};
  std::string out;
  // Room for two extra bytes on each line, and there is one line more than there are newlines.
  out.reserve(body.size() + 2 * static_cast<size_t>(std::ranges::count(body, '\n') + 1));
  bool previous_blank = false;
  // The last line has no newline, so `nl` becomes the size and `start` one past it, which ends the
  // loop. The body "a\n\nb" comes out as "> a", ">" and "> b".
  for (size_t start = 0; start <= body.size();) {
    const size_t nl = std::min(body.find('\n', start), body.size());
    const std::string_view line = std::string_view(body).substr(start, nl - start);
    start = nl + 1;
    const bool blank = is_blank(line);
    if (blank && previous_blank) continue;
    previous_blank = blank;
    if (!out.empty()) out += '\n';
    if (blank) {
      out += '>';
    } else {
      out += "> ";
      out += line;
    }
  }
  return out;
}

// A details element shows its summaries first, wherever they stand.
std::string details(HtmlNode d, const RenderCtx& ctx, int depth) {
  Flow parts(ctx, depth);
  for (HtmlNode child : d.children()) {
    if (child.is_text() || child.tag() != Tag::Summary) continue;
    std::string summary = render_blocks(child.children(), ctx, depth + 1);
    // The bold marks have to open and close on the same line.
    std::ranges::replace(summary, '\n', ' ');
    if (is_blank(summary)) continue;
    parts.add_block(ctx.markdown ? "**" + std::string(utf8::trim(summary)) + "**" : summary);
  }
  Flow body(ctx, depth);
  for (HtmlNode child : d.children())
    if (child.is_text() || child.tag() != Tag::Summary) body.add(child);
  // A blank body is dropped by add_block, so an element with nothing but summaries ends without a
  // trailing gap.
  parts.add_block(std::move(body).finish());
  return std::move(parts).finish();
}

void inline_children(HtmlNode element, const RenderCtx& ctx, int depth, std::string& out) {
  if (depth > kMaxDepth) return;
  for (HtmlNode child : element.children()) {
    // Block elements inside inline content get no paragraph of their own; the spaces keep words
    // apart, so a div "b" between "a" and "c" reads "a b c". Surplus spaces are collapsed later by
    // Flow::flush_run, and a hidden element adds none.
    const bool block = is_block(child) && !is_hidden(child);
    if (block) out += ' ';
    render_inline(child, ctx, depth + 1, out);
    if (block) out += ' ';
  }
}

// Spaces just inside the element end up outside the marks.
void emphasis(HtmlNode element, const RenderCtx& ctx, int depth, std::string_view mark,
              std::string& out) {
  std::string inner;
  inline_children(element, ctx, depth, inner);
  const std::string_view text = utf8::trim(inner);
  if (text.empty()) {
    // Marks around nothing would show up as literal characters; what white space there was is kept
    // so that the neighbouring words do not join.
    out += inner;
    return;
  }
  // Markdown does not take "** x **" as emphasis, so " x " becomes " **x** ". `inner` cannot be
  // empty here, as its trimmed text is not, so front() and back() are valid.
  if (inner.front() == ' ') out += ' ';
  out += mark;
  out += text;
  out += mark;
  if (inner.back() == ' ') out += ' ';
}

void code_span(HtmlNode element, std::string& out) {
  const std::string collapsed = collapse_whitespace(raw_text(element));
  const std::string_view text = utf8::trim(collapsed);
  if (text.empty()) return;
  // A single backtick in the text would end a one-backtick span, so a`b is wrapped in double
  // marks.
  const std::string_view mark = text.find('`') == std::string_view::npos ? "`" : "``";
  out += mark;
  out += text;
  out += mark;
}

void link(HtmlNode a, const RenderCtx& ctx, int depth, std::string& out) {
  std::string inner;
  inline_children(a, ctx, depth, inner);
  std::string text(utf8::trim(inner));
  // Without visible text there is nothing to click, so href is not read and no address budget is
  // spent.
  const auto href = text.empty() ? std::nullopt : a.attr("href");
  const auto address = href ? shown_address(*href, ctx) : std::nullopt;
  // A target within the page has no counterpart in the output, so such a link leaves just its
  // text, as does one without a usable address.
  if (!address || address->starts_with('#')) {
    out += text;
    return;
  }
  std::ranges::replace(text, '\n', ' ');
  out += '[';
  out += text;
  out += "](";
  out += escape_address(*address);
  out += ')';
}

void image(HtmlNode img, const RenderCtx& ctx, std::string& out) {
  const std::string alt = collapse_whitespace(img.attr("alt").value_or(""));
  std::string text(utf8::trim(alt));
  const auto src = img.attr("src");
  const auto address = src ? shown_address(*src, ctx) : std::nullopt;
  // Falls back to the alt text, which may be empty; with an address, an empty alt still gives an
  // image.
  if (!address || address->starts_with('#')) {
    out += text;
    return;
  }
  // Square brackets would interfere with the end of the label, so "plan [1]" becomes "plan (1)".
  for (char& c : text) {
    if (c == '[') c = '(';
    if (c == ']') c = ')';
  }
  out += "![";
  out += text;
  out += "](";
  out += escape_address(*address);
  out += ')';
}

}  // namespace

std::string to_markdown(std::string_view html, std::string_view page_address) {
  return render_document(html, RenderCtx{.page_address = page_address, .markdown = true});
}

std::string to_text(std::string_view html) {
  // No page address is needed: without markdown, render_inline writes a link as its contents and
  // skips images, so no address is ever shown.
  return render_document(html, RenderCtx{.page_address = {}, .markdown = false});
}

// Inline nodes gather in run_ until a visible block arrives, and the run must be flushed before
// that block is added or the text would come out after it. A hidden block takes the inline path,
// where it yields nothing and does not split the paragraph around it.
void Flow::add(HtmlNode node) {
  if (is_block(node) && !is_hidden(node)) {
    flush_run();
    std::string block = render_block(node, ctx_, depth_ + 1);
    trim_newlines_in_place(block);
    add_block(std::move(block));
  } else {
    render_inline(node, ctx_, depth_ + 1, run_);
  }
}

void Flow::add_block(std::string_view block) {
  // Dropping blank blocks here keeps the separator strictly between two visible blocks, so callers
  // may pass on empty results unchecked.
  if (is_blank(block)) return;
  if (!out_.empty()) out_ += "\n\n";
  out_ += block;
}

void Flow::add_block(std::string&& block) {
  // The first block is taken over without a copy. The explicit view picks the other overload;
  // passing the string as an rvalue would call this one again.
  if (!out_.empty() || is_blank(block)) return add_block(std::string_view(block));
  out_ = std::move(block);
}

// Callable only on an rvalue, because it gives away out_: it is the last call on a Flow, and it
// also turns the trailing inline run into a block.
std::string Flow::finish() && {
  flush_run();
  return std::move(out_);
}

// Each line of the run with its spaces collapsed and its ends stripped,
// where it stands: the clean text is never longer than the run.
void Flow::flush_run() {
  if (run_.empty()) return;
  size_t written = 0;
  bool pending_space = false;
  bool line_started = false;
  for (const char c : run_) {
    if (c == '\n') {
      run_[written++] = '\n';
      pending_space = line_started = false;
    } else if (c == ' ') {
      // A space is only remembered, and only once the line has text; it is written when more text
      // follows. So " a  b \n c" becomes "a b\nc", and writing never overtakes reading.
      pending_space = line_started;
    } else {
      if (pending_space) run_[written++] = ' ';
      run_[written++] = c;
      pending_space = false;
      line_started = true;
    }
  }
  run_.resize(written);
  // Leaves run_ empty, ready for the inline content after the next block.
  std::string block = std::exchange(run_, {});
  trim_newlines_in_place(block);
  add_block(std::move(block));
}

std::string render_blocks(NodeRange nodes, const RenderCtx& ctx, int depth) {
  Flow flow(ctx, depth);
  for (HtmlNode node : nodes) flow.add(node);
  return std::move(flow).finish();
}

std::string render_block(HtmlNode element, const RenderCtx& ctx, int depth) {
  // Flattens the rest of the subtree to its plain text, which keeps the words while ending the
  // descent.
  if (depth > kMaxDepth) return collapse_whitespace(raw_text(element));
  switch (element.tag()) {
    case Tag::H1:
    case Tag::H2:
    case Tag::H3:
    case Tag::H4:
    case Tag::H5:
    case Tag::H6:
      return heading(element, ctx, depth);
    case Tag::Hr:
      // In plain text the empty result is dropped by add_block, yet the rule still separates the
      // text before and after it, as Flow::add has flushed the run.
      return ctx.markdown ? "---" : "";
    case Tag::Ul:
    case Tag::Menu:
    case Tag::Ol:
      return render_list(element, ctx, depth);
    case Tag::Dl:
      return render_definitions(element, ctx, depth);
    case Tag::Pre:
      return code_block(element, ctx);
    case Tag::Table:
      return render_table(element, ctx, depth);
    case Tag::Details:
      return details(element, ctx, depth);
    case Tag::Blockquote:
      return quote(element, ctx, depth);
    default:
      return render_blocks(element.children(), ctx, depth);
  }
}

void render_inline(HtmlNode node, const RenderCtx& ctx, int depth, std::string& out) {
  if (node.is_text()) return append_collapsed(out, node.text());
  if (is_hidden(node)) return;
  if (node.tag() == Tag::Br) {
    out += '\n';
    return;
  }
  if (!ctx.markdown) {
    if (node.tag() != Tag::Img) inline_children(node, ctx, depth, out);
    return;
  }
  switch (node.tag()) {
    case Tag::Em:
    case Tag::I:
    case Tag::Cite:
    case Tag::Dfn:
      return emphasis(node, ctx, depth, "*", out);
    case Tag::B:
    case Tag::Strong:
      return emphasis(node, ctx, depth, "**", out);
    case Tag::S:
    case Tag::Del:
    case Tag::Strike:
      return emphasis(node, ctx, depth, "~~", out);
    case Tag::Code:
    case Tag::Samp:
    case Tag::Kbd:
    case Tag::Tt:
      return code_span(node, out);
    case Tag::A:
      return link(node, ctx, depth, out);
    case Tag::Img:
      return image(node, ctx, out);
    default:
      return inline_children(node, ctx, depth, out);
  }
}

std::string_view trim_newlines(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

void trim_newlines_in_place(std::string& s) {
  const std::string_view kept = trim_newlines(s);
  // The tail is cut first, so erase moves only the kept bytes. Shrinking does not reallocate, so
  // `kept` still gives the right offset on the next line.
  s.resize(static_cast<size_t>(kept.data() - s.data()) + kept.size());
  s.erase(0, static_cast<size_t>(kept.data() - s.data()));
}

std::string tighten(std::string s) {
  // A plain loop: a search for "\n\n" stops at every newline of the text.
  size_t i = 1;
  while (i < s.size() && !(s[i] == '\n' && s[i - 1] == '\n')) ++i;
  // Covers strings of no or one character too, as `i` starts at 1.
  if (i >= s.size()) return s;
  size_t written = i - 1;
  for (i = written; i < s.size(); ++i) {
    s[written++] = s[i];
    // Skips the second newline of each pair, so a run is halved, rounding up: "a\n\nb" becomes
    // "a\nb", and three newlines become two.
    if (s[i] == '\n' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
  }
  s.resize(written);
  return s;
}

size_t prefix_room(const RenderCtx& ctx, size_t columns) {
  if (ctx.quote_depth + ctx.indent_levels >= kMaxMarkedLevels) return 0;
  // A quote level costs the two columns of "> ". With 10 columns, an indent of 4 and two quotes, 8
  // are used and 2 remain; a third quote leaves 0, and the cap below keeps larger sums from
  // wrapping.
  const size_t used = ctx.indent + 2 * static_cast<size_t>(ctx.quote_depth);
  return columns - std::min(used, columns);
}

void reserve_more(std::string& s, size_t more) {
  // Growing to at least double the capacity keeps many small requests from each copying the whole
  // string: size 90, capacity 100 and 20 more asks for 200, not 110.
  if (s.size() + more > s.capacity()) s.reserve(std::max(s.size() + more, 2 * s.capacity()));
}

}  // namespace web::html
