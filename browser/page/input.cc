/*
 * Turns the raw texts and numbers of an action into a verdict on an address, a node id, a key or a
 * point in pixels, and builds the script that names the element at a point. The functions keep no
 * state, and bad input comes back as an error or nullopt.
 */
#include "browser/page/input.h"

#include <array>
#include <charconv>

#include "base/utf8.h"

namespace browser::page {
namespace {

struct KeyName {
  std::string_view name;
  Key key;
};

// Names are in lower case because find_key lowers what it looks up. The array size must equal the
// number of rows: a spare slot would have an empty name, and a blank key name would match it.
constexpr std::array<KeyName, 13> kKeys = {{
    {"enter", {"Enter", "Enter", 13, "\r"}},
    {"return", {"Enter", "Enter", 13, "\r"}},
    {"tab", {"Tab", "Tab", 9, std::nullopt}},
    {"esc", {"Escape", "Escape", 27, std::nullopt}},
    {"escape", {"Escape", "Escape", 27, std::nullopt}},
    {"backspace", {"Backspace", "Backspace", 8, std::nullopt}},
    {"arrowdown", {"ArrowDown", "ArrowDown", 40, std::nullopt}},
    {"down", {"ArrowDown", "ArrowDown", 40, std::nullopt}},
    {"arrowup", {"ArrowUp", "ArrowUp", 38, std::nullopt}},
    {"up", {"ArrowUp", "ArrowUp", 38, std::nullopt}},
    {"pagedown", {"PageDown", "PageDown", 34, std::nullopt}},
    {"pageup", {"PageUp", "PageUp", 33, std::nullopt}},
    {"space", {" ", "Space", 32, " "}},
}};

}  // namespace

Result<void> check_open_url(std::string_view url) {
  const std::string lower = utf8::ascii_lower(utf8::trim(url));
  if (lower.starts_with("http://") || lower.starts_with("https://") || lower == "about:blank")
    return {};
  return fail(std::string(kOpenUrlError));
}

Result<int64_t> parse_ref(std::string_view mark) {
  std::string_view rest = utf8::trim(mark);
  while (rest.starts_with('e')) rest.remove_prefix(1);
  // One sign at most: from_chars reads a '-' but no '+'.
  const bool plus = rest.starts_with('+');
  if (plus) rest.remove_prefix(1);
  // Without the second test "+-3" would pass as -3, since the plus is already gone when from_chars
  // sees the rest.
  if (rest.empty() || (plus && rest.front() == '-')) return fail(std::string(kRefError));
  int64_t id = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
  // from_chars stops at the first character it cannot use, so "12x" reads as 12 and only the end
  // check refuses it; a number past int64_t sets ec.
  if (ec != std::errc() || end != rest.data() + rest.size()) return fail(std::string(kRefError));
  return id;
}

std::optional<Key> find_key(std::string_view name) {
  const std::string lower = utf8::ascii_lower(utf8::trim(name));
  for (const KeyName& k : kKeys) {
    if (k.name == lower) return k.key;
  }
  return std::nullopt;
}

std::optional<Pixels> point_pixels(double x, double y) {
  const auto in_range = [](double v) { return v >= 0 && v <= 100; };
  if (!in_range(x) || !in_range(y)) return std::nullopt;
  return Pixels{x / 100 * kViewportWidth, y / 100 * kViewportHeight};
}

std::string shortest_number(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars ignores
  // the locale; a decimal comma would split one script argument in two.
  std::array<char, 32> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return ec == std::errc() ? std::string(buf.data(), end) : std::string("0");
}

std::string point_label_script(double px, double py) {
  return "(()=>{const e=document.elementFromPoint(" + shortest_number(px) + "," +
         shortest_number(py) +
         ");if(!e)return '';const t=(e.innerText||e.value||e.getAttribute('aria-label')||e.title||"
         "'').trim();return e.tagName.toLowerCase()+(t?' \"'+t.slice(0,80)+'\"':'');})()";
}

}  // namespace browser::page
