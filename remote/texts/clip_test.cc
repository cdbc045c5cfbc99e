/*
 * Compares the whole clip note, line feeds included, for byte counts with and without a line count
 * and a hint.
 */
#include "remote/texts/clip.h"

#include <gtest/gtest.h>

namespace remote::clip {
namespace {

TEST(ClipMiddle, NoteForms) {
  struct Case {
    uint64_t bytes;
    std::optional<uint64_t> lines;
    std::string_view hint;
    std::string_view note;
  } cases[] = {
      {0, std::nullopt, "", "\n... (가운데 0바이트 생략) ...\n"},
      {37856, std::nullopt, "", "\n... (가운데 37856바이트 생략) ...\n"},
      // A line count of 0 is still written; the dot is U+00B7.
      {12, 0, "", "\n... (가운데 12바이트\u00B7약 0줄 생략) ...\n"},
      {1234567, 890, "", "\n... (가운데 1234567바이트\u00B7약 890줄 생략) ...\n"},
      {5, std::nullopt, "tail -n 50 로 끝만 보세요",
       "\n... (가운데 5바이트 생략. tail -n 50 로 끝만 보세요) ...\n"},
      {5, 2, "힌트", "\n... (가운데 5바이트\u00B7약 2줄 생략. 힌트) ...\n"},
  };
  // The byte count labels a failure; the two rows with 5 bytes share a label and differ by their
  // hint.
  for (const Case& c : cases) {
    EXPECT_EQ(clip_middle(c.bytes, c.lines, c.hint), c.note) << c.bytes;
  }
}

}  // namespace
}  // namespace remote::clip
