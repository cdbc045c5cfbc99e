#include "mask/literal.h"

#include <algorithm>

#include "mask/text.h"

namespace mask {

std::string mask_values(std::string_view text, const std::vector<std::string>& values) {
  std::vector<std::string_view> held;
  for (const std::string& v : values)
    if (v.size() >= kMinHeldValue) held.push_back(v);
  if (held.empty()) return std::string(text);
  // The longest first, so that a value inside another one does not cut it.
  std::ranges::sort(held,
                    [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    const auto found =
        std::ranges::find_if(held, [&](std::string_view v) { return rest.starts_with(v); });
    if (found != held.end()) {
      out += kSecretMarker;
      i += found->size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace mask
