/*
 * Builds the note from the inside out: the count, then the hint if there is one, then the frame
 * around both.
 */
#include "remote/texts/clip.h"

#include "base/fill.h"

namespace remote::clip {

std::string clip_middle(uint64_t omitted_bytes, std::optional<uint64_t> lines,
                        std::string_view hint) {
  const std::string bytes = std::to_string(omitted_bytes);
  // Tests presence, so a count of 0 is written.
  std::string count = lines ? fill("{}바이트·약 {}줄 생략", {bytes, std::to_string(*lines)})
                            : fill("{}바이트 생략", {bytes});
  if (!hint.empty()) count = fill("{}. {}", {count, hint});
  return fill("\n... (가운데 {}) ...\n", {count});
}

}  // namespace remote::clip
