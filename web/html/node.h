// The tree the HTML reader builds and the renderer walks.
//   HtmlNode: a text node (UTF-8, character references decoded) or an element
//     (lower-case name, attributes in source order with duplicates kept,
//     children in order). `tag` names the elements the reader and renderer
//     treat specially; every other element is Tag::Other.
//   attr(name): the value of the first attribute with that lower-case name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

struct HtmlNode {
  bool is_text = false;
  std::string text;  // the text of a text node
  std::string name;  // the element's name
  Tag tag = Tag::Other;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<HtmlNode> children;

  static HtmlNode make_text(std::string text) {
    HtmlNode n;
    n.is_text = true;
    n.text = std::move(text);
    return n;
  }
  bool is_element() const { return !is_text; }
  std::optional<std::string_view> attr(std::string_view name) const;
};

}  // namespace web::html
