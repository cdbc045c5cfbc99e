// What the renderer makes of an element before it looks inside.
//   is_block(node): one of the 45 block elements (headings, paragraphs,
//     sections, lists, tables and their parts, ...); text is inline.
//   is_hidden(node): a reader never sees it: scripts, styles, frames, form
//     controls, head matter; or marked hidden, aria-hidden="true", or styled
//     display:none or visibility:hidden.
//   raw_text(node): the text below it as written, a br as a newline, hidden
//     elements left out.
#pragma once

#include <string>

#include "web/html/node.h"

namespace web::html {

bool is_block(HtmlNode node);
bool is_hidden(HtmlNode node);
std::string raw_text(HtmlNode node);

}  // namespace web::html
