// What the page driver reads from an action before it touches the page, and
// the scripts it runs inside the page.
//   check_open_url(url)   http://, https:// (any case, trimmed) or exactly
//                         "about:blank"; which hosts may be opened is the
//                         runner's decision, not this check's
//   parse_ref(mark)       "e12", "12", " ee12 ", "e+12" -> 12: blanks trimmed,
//                         every leading "e" dropped, a signed decimal number
//   find_key(name)        the key of a key action (name trimmed, ASCII case
//                         ignored), none for a name outside the table
//   point_pixels(x, y)    percent of the 1280 x 800 viewport -> CSS pixels;
//                         none unless both lie in 0..100
//   point_label_script(px, py)  the script naming the element at a point
//   shortest_number(v)    the shortest decimal that reads back as v ("640",
//                         "12.8")
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace browser::page {

inline constexpr int kViewportWidth = 1280;
inline constexpr int kViewportHeight = 800;

// Functions run on an element ("this") of the page.
inline constexpr std::string_view kDescribeFunction =
    "function(){const t=(this.innerText||this.value||this.getAttribute('aria-label')||this.title||"
    "this.name||'').trim();return (this.tagName||'').toLowerCase()+(t?' "
    "\"'+t.slice(0,80)+'\"':'');}";
inline constexpr std::string_view kClickFunction = "function(){this.click();}";
inline constexpr std::string_view kFocusClearFunction =
    "function(){this.focus();if('value' in this){this.value='';this.dispatchEvent(new "
    "Event('input',{bubbles:true}));}}";
inline constexpr std::string_view kChooseOptionFunction =
    "function(v){const o=[...(this.options||[])].find(o=>o.value===v||o.text.trim()===v);if(!o)"
    "return false;this.value=o.value;this.dispatchEvent(new "
    "Event('input',{bubbles:true}));this.dispatchEvent(new Event('change',{bubbles:true}));"
    "return true;}";
// Expressions evaluated in the page.
inline constexpr std::string_view kBodyTextScript = "document.body ? document.body.innerText : ''";
inline constexpr std::string_view kReadyStateScript = "document.readyState";

struct Key {
  std::string_view key;
  std::string_view code;
  int virtual_key;
  std::optional<std::string_view> text;
};

inline constexpr std::string_view kOpenUrlError = "http:// 나 https:// 로 시작하는 주소만 연다";
inline constexpr std::string_view kRefError = "ref 는 snapshot 에 나온 e<숫자> 모양이어야 한다";
inline constexpr std::string_view kKeyError =
    "key 는 Enter·Tab·Escape·Backspace·ArrowDown·ArrowUp·PageDown·PageUp·Space 가운데 하나다";
inline constexpr std::string_view kPointError =
    "x·y 는 화면 너비·높이에 대한 0~100 사이 백분율이다";

Result<void> check_open_url(std::string_view url);
Result<int64_t> parse_ref(std::string_view mark);
std::optional<Key> find_key(std::string_view name);

struct Pixels {
  double x;
  double y;
};
std::optional<Pixels> point_pixels(double x, double y);
std::string point_label_script(double px, double py);
std::string shortest_number(double v);

}  // namespace browser::page
