// Text masking: whatever looks like a secret becomes "[MASKED:<kind>]", the
// rest of the text stays byte for byte.
//   mask_text(text): the masked text, the kinds that replaced something (in
//     pass order: private_key, bearer, url_password, secret, aws_key, token,
//     high_entropy) and the number of replacements. Never fails, keeps no
//     state, safe from any number of threads.
//   is_placeholder_value(value): true for a value that stays visible (empty,
//     null, ?, an earlier marker, a ${…}, #{…}, $(…), {{…}} or %(…)s
//     reference, a :bind parameter).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mask {

// The marker every whole-file removal uses.
inline constexpr std::string_view kSecretMarker = "[MASKED:secret]";

struct Masked {
  std::string text;
  std::vector<std::string> kinds;
  size_t count = 0;
};

// Where a text ends: with all there is (Final), or where a text still
// arriving or read in part has got to (Open): a value whose closing mark has
// not come yet (a heredoc, triple quotes) then runs on to the end, masked.
enum class End { Final, Open };

// The text is read as UTF-8; a byte sequence that is not UTF-8 is replaced by
// U+FFFD first, so that it cannot cut a secret short and let its tail through.
Masked mask_text(std::string_view text, End end = End::Final);
// The same for a text the caller gives up: masked in its own buffer, so a
// long text is not held twice.
Masked mask_owned_text(std::string text, End end = End::Final);

bool is_placeholder_value(std::string_view value);

// [from, to) of a text: one "[MASKED:kind]".
struct Marker {
  size_t from = 0, to = 0;
  bool operator==(const Marker&) const = default;
};
// Every marker in a text, in order, its offsets moved on by `offset`; the
// masking may have written them or the text may have held them.
void add_markers_in(std::string_view text, size_t offset, std::vector<Marker>& out);

}  // namespace mask
