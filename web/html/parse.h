// The HTML reader: one forgiving pass from a UTF-8 document to a tree.
//   parse(html): the top-level nodes in document order. Never fails: stray
//     `<` stays text, end tags of elements that are not open are ignored,
//     open elements close at the end, and an unterminated comment, quote or
//     declaration takes the rest of the input. No html, head or body element
//     is invented. At most kMaxOpen elements are open at once; a start tag
//     beyond that becomes an empty element, which bounds the tree's depth.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "web/html/node.h"

namespace web::html {

inline constexpr size_t kMaxOpen = 200;

std::vector<HtmlNode> parse(std::string_view html);

}  // namespace web::html
