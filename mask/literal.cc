#include "mask/literal.h"

#include <string.h>

#include <algorithm>

#include "mask/text.h"

namespace mask {
size_t find_held(std::string_view text, std::string_view value, size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const void* hit = ::memmem(text.data() + from, text.size() - from, value.data(), value.size());
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

std::string mask_values(std::string_view text, const std::vector<std::string>& values) {
  std::optional<std::string> masked = mask_values_if_held(text, values);
  return masked ? *std::move(masked) : std::string(text);
}

std::optional<std::string> mask_values_if_held(std::string_view text,
                                               const std::vector<std::string>& values) {
  // Each value with its next occurrence in the text.
  struct Held {
    std::string_view value;
    size_t next;
  };
  std::vector<Held> held;
  for (const std::string& v : values)
    if (v.size() >= kMinHeldValue) held.push_back({v, find_held(text, v, 0)});
  // The longest first, so that at one place a value inside another one does
  // not cut it.
  std::ranges::stable_sort(
      held, [](const Held& a, const Held& b) { return a.value.size() > b.value.size(); });
  std::string out;
  size_t copied = 0;
  while (true) {
    // The leftmost occurrence; of those at one place, the longest value.
    const Held* first = nullptr;
    for (const Held& h : held)
      if (h.next != std::string_view::npos && (first == nullptr || h.next < first->next))
        first = &h;
    if (first == nullptr) break;
    if (copied == 0) out.reserve(text.size());
    out.append(text, copied, first->next - copied);
    out += kSecretMarker;
    copied = first->next + first->value.size();
    // Occurrences the replaced one covered are looked for again after it.
    for (Held& h : held)
      if (h.next != std::string_view::npos && h.next < copied)
        h.next = find_held(text, h.value, copied);
  }
  if (copied == 0) return std::nullopt;
  out.append(text, copied);
  return out;
}

}  // namespace mask
