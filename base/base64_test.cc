/*
 * Checks known encodings for each possible remainder, and for bytes above 0x7f.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace codecs {
namespace {

TEST(Base64, PadsEachStartedGroupToFourCharacters) {
  // The explicit lengths keep the zero byte and what follows it in the input.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="},
      {std::string("\xfb\xff", 2), "+/8="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace codecs
