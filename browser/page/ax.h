// The page as the agent reads it: an indented outline built from the
// browser's accessibility tree ("Accessibility.getFullAXTree").
//
//   Rendered r = render_snapshot(tree, 12000);
//   // - link "홈" [ref=e12]
//   //   - button "보내기" [비활성] [ref=e40]
//
// Interactive elements carry a ref mark with their backend DOM node id, which
// the agent sends back to click, type into or choose from them. A text inside
// a link or button that repeats its name prints nothing. Lines are indented
// two blanks per level, at most 12 levels. The output stops before the first
// line that would take it past `limit` characters, with the size note in its
// place; a page with nothing to print gives the empty note. A malformed tree
// never fails: missing members read as empty, unknown or repeated references
// are skipped.
//
//   ax_text(v)              an accessibility value's payload as one line:
//                           empty when missing or null, a text as it is, any
//                           other payload in its JSON form; white space runs
//                           made one blank, ends trimmed
//   ax_property(node, n)    "value"."value" of the first property named n;
//                           none without one, null when it has no value
//   index_nodes(nodes)      nodeId -> node (the later of two equal ids wins)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json/json.h"

namespace browser::page {

inline constexpr std::string_view kSizeNote =
    "(화면이 길어 여기서 잘랐다. 필요한 부분은 text 로 읽거나 아래로 스크롤(key PageDown)한다)\n";
inline constexpr std::string_view kEmptyNote =
    "(화면에 읽을 글이나 누를 것이 없다. 캔버스로 그린 화면이면 screenshot 으로 본다)\n";

struct Rendered {
  std::string text;
  bool truncated = false;
};

Rendered render_snapshot(const remote::json::Value& tree, size_t limit);

std::string ax_text(const remote::json::Value* value);
std::optional<remote::json::Value> ax_property(const remote::json::Value& node,
                                               std::string_view name);
std::unordered_map<std::string, const remote::json::Value*> index_nodes(
    const remote::json::Array& nodes);

}  // namespace browser::page
