// One typed content block of a finished turn's result ("blocks"), after a
// blank line:
//   "text", "paragraph": the block's Markdown;
//   "list": one "• " paragraph per item;
//   "path": "경로 " and the label of a graph reference, to be seen on the web;
//   "view": "연결 보기 " with the title and scope, a table of its rows by
//     kind and count, and where to see or save the rest;
//   "table": the head and rows as a table.
// Any other element adds nothing, not even the blank line. Tables are laid
// out four columns narrower than `width`, after three blanks.
#pragma once

#include <cstddef>

#include "base/json/json.h"
#include "tui/theme.h"
#include "tui/view/lines.h"

namespace tui::view {

void render_content_block(Lines& lines, const remote::json::Value& block, const Theme& theme,
                          size_t width);

}  // namespace tui::view
