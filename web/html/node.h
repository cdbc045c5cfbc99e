// The tree the HTML reader builds and the renderer walks.
//   HtmlTree: one parsed document. It holds its own copy of the document's
//     text, with text decoded and names lower-cased where they stand, and
//     its nodes in document order, a few bytes each: a node is a place in
//     that text and an element knows how many nodes its subtree spans.
//     Attributes are read from the tag's text when they are asked for.
//   HtmlNode: a handle on one node of a tree, valid while the tree is (and
//     is not moved): a text node (UTF-8, character references decoded) or an
//     element (lower-case name, attributes in source order with duplicates
//     kept, children in order). `tag` names the elements the reader and
//     renderer treat specially; every other element, and text, is
//     Tag::Other.
//   attr(name): the value of the first attribute with that lower-case name,
//     its references decoded; attrs(): all of them; attr_scan(): them as
//     written, for a reader that looks at a few.
//   NodeRange: nodes that follow one another as siblings, to walk in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/html/tag_scan.h"

namespace web::html {

// Element names with a role in parsing or rendering.
// clang-format off
enum class Tag : uint8_t {
  Other,
  // Headings, in level order.
  H1, H2, H3, H4, H5, H6,
  // Other block elements: every block element stands between H1 and Ul.
  Address, Article, Aside, Blockquote, Body, Caption, Center, Dd, Details, Dialog, Div, Dl, Dt,
  Fieldset, Figcaption, Figure, Footer, Form, Header, Hgroup, Hr, Html, Li, Main, Menu, Nav, Ol,
  P, Pre, Section, Summary, Table, Tbody, Td, Tfoot, Th, Thead, Tr, Ul,
  // Hidden, raw-text and void elements that are not blocks.
  Area, Base, Br, Button, Canvas, Col, Embed, Head, Iframe, Img, Input, Keygen, Link, Math, Meta,
  Noscript, Object, Param, Script, Select, Source, Style, Svg, Template, Textarea, Title, Track,
  Wbr, Xmp,
  // Inline elements the Markdown output marks, and the list option.
  A, B, Cite, Code, Del, Dfn, Em, I, Kbd, Option, S, Samp, Strike, Strong, Tt,
};
// clang-format on

// The tag of a lower-case element name.
Tag tag_of(std::string_view name);

class HtmlTree;
class NodeRange;

class HtmlNode {
 public:
  HtmlNode(const HtmlTree& tree, uint32_t index) : tree_(&tree), index_(index) {}

  bool is_text() const;
  bool is_element() const { return !is_text(); }
  Tag tag() const;
  std::string_view text() const;  // empty for an element
  std::string_view name() const;  // empty for text
  std::optional<std::string> attr(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> attrs() const;
  NodeRange children() const;
  // The element's attributes as written, to read one by one (none for text).
  AttrScan attr_scan() const;

 private:
  const HtmlTree* tree_;
  uint32_t index_;
};

class NodeRange {
 public:
  class iterator {
   public:
    using value_type = HtmlNode;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const HtmlTree* tree, uint32_t index) : tree_(tree), index_(index) {}
    HtmlNode operator*() const { return {*tree_, index_}; }
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }

   private:
    const HtmlTree* tree_ = nullptr;
    uint32_t index_ = 0;
  };

  NodeRange(const HtmlTree& tree, uint32_t first, uint32_t end)
      : tree_(&tree), first_(first), end_(end) {}
  iterator begin() const { return {tree_, first_}; }
  iterator end() const { return {tree_, end_}; }
  bool empty() const { return first_ == end_; }

 private:
  const HtmlTree* tree_;
  uint32_t first_;
  uint32_t end_;
};

class HtmlTree {
 public:
  // The largest document a tree holds; the reader reads no further.
  static constexpr size_t kMaxText = UINT32_MAX;

  explicit HtmlTree(std::string_view html);
  HtmlTree(HtmlTree&&) = default;
  HtmlTree& operator=(HtmlTree&&) = default;

  NodeRange top() const { return {*this, 0, count_}; }
  std::string_view text() const { return text_; }

  // Building, for the reader: the text to read and decode in place, and the
  // nodes in document order. An element spans only itself until set_span.
  std::string& text() { return text_; }
  uint32_t add_text(size_t offset, size_t length) { return add(kTextKind, offset, length); }
  uint32_t add_element(Tag tag, size_t name_offset) {
    return add(static_cast<uint8_t>(tag), name_offset, 1);
  }
  void set_span(uint32_t element, uint32_t span) { slot(element).b = span; }
  uint32_t count() const { return count_; }

 private:
  friend class HtmlNode;
  friend class NodeRange::iterator;

  // A text node's place in the text; an element's name offset and the
  // number of nodes it spans, itself included.
  struct Slot {
    uint32_t a;
    uint32_t b;
  };
  static constexpr uint8_t kTextKind = 0xFF;
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kPageSize = uint32_t{1} << kPageBits;
  struct Page {
    Slot slots[kPageSize];
    uint8_t kinds[kPageSize];
  };

  uint32_t add(uint8_t kind, size_t a, size_t b);
  Slot& slot(uint32_t i) { return pages_[i >> kPageBits]->slots[i & (kPageSize - 1)]; }
  const Slot& slot(uint32_t i) const { return pages_[i >> kPageBits]->slots[i & (kPageSize - 1)]; }
  uint8_t kind(uint32_t i) const { return pages_[i >> kPageBits]->kinds[i & (kPageSize - 1)]; }
  uint32_t span(uint32_t i) const { return kind(i) == kTextKind ? 1 : slot(i).b; }

  std::string text_;
  std::vector<std::unique_ptr<Page>> pages_;
  uint32_t count_ = 0;
};

}  // namespace web::html
