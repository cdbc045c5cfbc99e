// Inline Markdown of the agent's answers, rewritten for a terminal:
//   strip_markers_outside_code: "\_", "\*", "\~", "\<", "\>" unescaped outside
//     inline code, Windows-path-like words left alone;
//   render_links: [label](http…) written as "label (address)".
// The line-level helpers of the same namespace are in remote/texts/markdown.h.
#pragma once

#include <string>
#include <string_view>

namespace orvo::text {

std::string strip_markers_outside_code(std::string_view s);
std::string render_links(std::string_view s);

}  // namespace orvo::text
