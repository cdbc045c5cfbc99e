/*
 * Keeps a document as one text plus a flat run of small node records, and walks it by index
 * arithmetic. The reader appends nodes in document order and sets each element's span once its
 * subtree is known; HtmlNode and the iterator then find children and siblings from those spans.
 * Names, text and attributes are not stored per node but read from the shared text on request, so
 * handles and views depend on the tree staying in place.
 */
#include "web/html/node.h"

#include <unordered_map>

#include "web/html/entities.h"

namespace web::html {

// The table is built on the first call and never destroyed; its keys view string literals. The
// lookup is exact, so a name with capitals gives Tag::Other.
Tag tag_of(std::string_view name) {
  static const auto* const table = new std::unordered_map<std::string_view, Tag>{
      {"h1", Tag::H1},
      {"h2", Tag::H2},
      {"h3", Tag::H3},
      {"h4", Tag::H4},
      {"h5", Tag::H5},
      {"h6", Tag::H6},
      {"address", Tag::Address},
      {"article", Tag::Article},
      {"aside", Tag::Aside},
      {"blockquote", Tag::Blockquote},
      {"body", Tag::Body},
      {"caption", Tag::Caption},
      {"center", Tag::Center},
      {"dd", Tag::Dd},
      {"details", Tag::Details},
      {"dialog", Tag::Dialog},
      {"div", Tag::Div},
      {"dl", Tag::Dl},
      {"dt", Tag::Dt},
      {"fieldset", Tag::Fieldset},
      {"figcaption", Tag::Figcaption},
      {"figure", Tag::Figure},
      {"footer", Tag::Footer},
      {"form", Tag::Form},
      {"header", Tag::Header},
      {"hgroup", Tag::Hgroup},
      {"hr", Tag::Hr},
      {"html", Tag::Html},
      {"li", Tag::Li},
      {"main", Tag::Main},
      {"menu", Tag::Menu},
      {"nav", Tag::Nav},
      {"ol", Tag::Ol},
      {"p", Tag::P},
      {"pre", Tag::Pre},
      {"section", Tag::Section},
      {"summary", Tag::Summary},
      {"table", Tag::Table},
      {"tbody", Tag::Tbody},
      {"td", Tag::Td},
      {"tfoot", Tag::Tfoot},
      {"th", Tag::Th},
      {"thead", Tag::Thead},
      {"tr", Tag::Tr},
      {"ul", Tag::Ul},
      {"area", Tag::Area},
      {"base", Tag::Base},
      {"br", Tag::Br},
      {"button", Tag::Button},
      {"canvas", Tag::Canvas},
      {"col", Tag::Col},
      {"embed", Tag::Embed},
      {"head", Tag::Head},
      {"iframe", Tag::Iframe},
      {"img", Tag::Img},
      {"input", Tag::Input},
      {"keygen", Tag::Keygen},
      {"link", Tag::Link},
      {"math", Tag::Math},
      {"meta", Tag::Meta},
      {"noscript", Tag::Noscript},
      {"object", Tag::Object},
      {"param", Tag::Param},
      {"script", Tag::Script},
      {"select", Tag::Select},
      {"source", Tag::Source},
      {"style", Tag::Style},
      {"svg", Tag::Svg},
      {"template", Tag::Template},
      {"textarea", Tag::Textarea},
      {"title", Tag::Title},
      {"track", Tag::Track},
      {"wbr", Tag::Wbr},
      {"xmp", Tag::Xmp},
      {"a", Tag::A},
      {"b", Tag::B},
      {"cite", Tag::Cite},
      {"code", Tag::Code},
      {"del", Tag::Del},
      {"dfn", Tag::Dfn},
      {"em", Tag::Em},
      {"i", Tag::I},
      {"kbd", Tag::Kbd},
      {"option", Tag::Option},
      {"s", Tag::S},
      {"samp", Tag::Samp},
      {"strike", Tag::Strike},
      {"strong", Tag::Strong},
      {"tt", Tag::Tt},
  };
  const auto it = table->find(name);
  return it == table->end() ? Tag::Other : it->second;
}

// Cutting the text at kMaxText is what lets add narrow offsets and lengths to 32 bits.
HtmlTree::HtmlTree(std::string_view html) : text_(html.substr(0, kMaxText)) {}

uint32_t HtmlTree::add(uint8_t kind, size_t a, size_t b) {
  const uint32_t i = count_++;
  // A page is added whenever the low 12 bits are zero: node 4096 opens the second page at slot 0.
  // Its slots start uninitialised, so only indices below count_ may be read. Growing the vector
  // moves the page pointers, not the pages.
  if ((i & (kPageSize - 1)) == 0) pages_.push_back(std::make_unique_for_overwrite<Page>());
  Page& page = *pages_.back();
  page.slots[i & (kPageSize - 1)] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
  page.kinds[i & (kPageSize - 1)] = kind;
  return i;
}

// Steps over the whole subtree: from an element at 5 that spans 4 nodes, the next sibling is 9. A
// span of 0 would never advance.
NodeRange::iterator& NodeRange::iterator::operator++() {
  index_ += tree_->span(index_);
  return *this;
}

bool HtmlNode::is_text() const {
  return tree_->kind(index_) == HtmlTree::kTextKind;
}

Tag HtmlNode::tag() const {
  const uint8_t kind = tree_->kind(index_);
  return kind == HtmlTree::kTextKind ? Tag::Other : static_cast<Tag>(kind);
}

// For text the slot holds offset and length; the view points into the tree's own text.
std::string_view HtmlNode::text() const {
  if (!is_text()) return {};
  const auto& slot = tree_->slot(index_);
  return tree_->text().substr(slot.a, slot.b);
}

// The slot holds just the name's start, and the end is scanned again, so elements tagged Other
// still have their real name.
std::string_view HtmlNode::name() const {
  if (is_text()) return {};
  const size_t start = tree_->slot(index_).a;
  return tree_->text().substr(start, tag_name_end(tree_->text(), start) - start);
}

AttrScan HtmlNode::attr_scan() const {
  const std::string_view text = tree_->text();
  // For a text node the scan starts at the end of the text, where no attribute is left to read.
  return {text, is_text() ? text.size() : tag_name_end(text, tree_->slot(index_).a)};
}

// Stops at the first match, so the first of several duplicates wins, and only that value is
// decoded. Each call scans the tag anew; use attr_scan to look at several attributes.
std::optional<std::string> HtmlNode::attr(std::string_view wanted) const {
  AttrScan scan = attr_scan();
  std::string_view name, value;
  while (scan.next(name, value))
    if (name == wanted) return decode_entities(value);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> HtmlNode::attrs() const {
  std::vector<std::pair<std::string, std::string>> out;
  AttrScan scan = attr_scan();
  std::string_view name, value;
  while (scan.next(name, value)) out.emplace_back(name, decode_entities(value));
  return out;
}

// In document order the first child directly follows its parent: an element at 5 that spans 4 has
// its children within 6 to 8. Text spans 1, which gives an empty range.
NodeRange HtmlNode::children() const {
  const uint32_t end = index_ + tree_->span(index_);
  return {*tree_, index_ + 1, end};
}

}  // namespace web::html
