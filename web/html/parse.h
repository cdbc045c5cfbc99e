// The HTML reader: one forgiving pass from a UTF-8 document to a tree.
//   parse(html): the document's tree (its top() the top-level nodes in
//     document order); the tree keeps a copy of the text (of its first
//     HtmlTree::kMaxText bytes, for a longer one). Never fails: stray
//     `<` stays text, end tags of elements that are not open are ignored,
//     open elements close at the end, and an unterminated comment, quote or
//     declaration takes the rest of the input. No html, head or body element
//     is invented. At most kMaxOpen elements are open at once; a start tag
//     beyond that becomes an empty element, which bounds the tree's depth.
#pragma once

#include <cstddef>
#include <string_view>

#include "web/html/node.h"

namespace web::html {

inline constexpr size_t kMaxOpen = 200;

HtmlTree parse(std::string_view html);

}  // namespace web::html
