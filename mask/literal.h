// Masking of values known to be secret: every occurrence of each value in a
// text becomes "[MASKED:secret]", whatever surrounds it. For what this
// process itself holds (a session cookie, a key), which the patterns of
// mask_text need not recognise.
//   mask_values(text, values): the text with every value replaced; values
//     shorter than kMinHeldValue bytes are passed over (they would match
//     ordinary words), a longer value before one it contains.
//   mask_values_if_held(text, values): the same, or nothing when no value
//     occurs in the text (which then needs no copy).
//   find_held(text, value, from): where value next starts at or after
//     `from`, or npos.
// Each value is looked for with memmem, once over the text plus once after
// each replacement it overlapped; the runs between replacements are copied
// whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mask {

inline constexpr size_t kMinHeldValue = 8;

std::string mask_values(std::string_view text, const std::vector<std::string>& values);
std::optional<std::string> mask_values_if_held(std::string_view text,
                                               const std::vector<std::string>& values);
size_t find_held(std::string_view text, std::string_view value, size_t from);

}  // namespace mask
