// HTML pages as compact Markdown or plain text for the agent to read.
//   to_markdown(html, page_address): the page's body as Markdown: headings,
//     paragraphs, tight lists, pipe tables, fenced code, quotes, emphasis,
//     links and images with addresses resolved against page_address (the
//     final address of the fetch). Scripts, styles, hidden elements and form
//     controls are dropped; at most one blank line stands anywhere.
//   to_text(html): the same structure as plain text: no marks but list
//     markers, table cells split by TAB, no link addresses, no images.
// Both take the whole document as UTF-8 text and never fail.
#pragma once

#include <string>
#include <string_view>

namespace web::html {

std::string to_markdown(std::string_view html, std::string_view page_address);
std::string to_text(std::string_view html);

}  // namespace web::html
