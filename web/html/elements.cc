/*
 * Decides how an element counts before its content is read, and collects the text below a node. An
 * element is hidden by its tag or, failing that, by its attributes. The text walk asks this at
 * each element other than a br and skips the whole subtree when the answer is yes. The test looks
 * at the node alone, not at its ancestors, so a caller that starts inside a hidden element gets
 * its text.
 */
#include "web/html/elements.h"

#include "web/html/entities.h"
#include "web/html/text.h"

namespace web::html {
namespace {

bool hidden_by_name(Tag t) {
  switch (t) {
    case Tag::Script:
    case Tag::Style:
    case Tag::Noscript:
    case Tag::Template:
    case Tag::Iframe:
    case Tag::Object:
    case Tag::Embed:
    case Tag::Svg:
    case Tag::Math:
    case Tag::Canvas:
    case Tag::Button:
    case Tag::Select:
    case Tag::Input:
    case Tag::Textarea:
    case Tag::Title:
    case Tag::Meta:
    case Tag::Link:
    case Tag::Head:
      return true;
    default:
      return false;
  }
}

// Only the first argument is folded, so the second must already be lower-case.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Drops white space and folds case before searching, so "Display : None" is found as
// "display:none". white_at gives the bytes to skip, or 0 when there is no white space.
bool style_hides(std::string_view style) {
  std::string squeezed;
  for (size_t i = 0; i < style.size();) {
    if (const size_t w = white_at(style, i); w != 0) {
      i += w;
      continue;
    }
    char c = style[i++];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    squeezed += c;
  }
  return squeezed.find("display:none") != std::string::npos ||
         squeezed.find("visibility:hidden") != std::string::npos;
}

void append_raw(std::string& out, HtmlNode node) {
  if (node.is_text()) {
    out += node.text();
  } else if (node.tag() == Tag::Br) {
    out += '\n';
  } else if (!is_hidden(node)) {
    for (HtmlNode child : node.children()) append_raw(out, child);
  }
}

}  // namespace

bool is_block(HtmlNode node) {
  // Relies on the order of the Tag enumerators: a tag placed between H1 and Ul becomes a block.
  return !node.is_text() && node.tag() >= Tag::H1 && node.tag() <= Tag::Ul;
}

bool is_hidden(HtmlNode node) {
  if (node.is_text()) return false;
  if (hidden_by_name(node.tag())) return true;
  bool aria_seen = false;
  bool style_seen = false;
  AttrScan scan = node.attr_scan();
  std::string_view name, value;
  while (scan.next(name, value)) {
    // The value is not read, so hidden="false" hides as well.
    if (name == "hidden") return true;
    // Only the first aria-hidden and the first style count; the flags make later duplicates have
    // no effect.
    if (name == "aria-hidden" && !aria_seen) {
      aria_seen = true;
      if (equals_ascii_nocase(decode_entities(value), "true")) return true;
    } else if (name == "style" && !style_seen) {
      style_seen = true;
      // Entities are decoded first, so "display&#58;none" hides too.
      if (style_hides(decode_entities(value))) return true;
    }
  }
  return false;
}

std::string raw_text(HtmlNode node) {
  std::string out;
  append_raw(out, node);
  return out;
}

}  // namespace web::html
