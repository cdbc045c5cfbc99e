/*
 * Runs fixed inputs through a step form and both returning forms, which must agree, and then
 * checks that the step forms keep what the string already holds.
 */
#include "base/query_text.h"

#include <gtest/gtest.h>

namespace orvo::util {
namespace {

TEST(QueryText, EncodesEveryByteButTheUnreservedOnes) {
  // Strings with a length of their own, so the case that starts with a NUL keeps both its bytes.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a/b c", "a%2Fb%20c"},
      {"\xEA\xB0\x80", "%EA%B0%80"},
      {"~.-_Az09", "~.-_Az09"},
      {"1+1=2&x", "1%2B1%3D2%26x"},
      {std::string("\0\xff", 2), "%00%FF"},
      {"a b/\xC3\xA9~", "a%20b%2F%C3%A9~"},
      {"\n", "%0A"},
  };
  for (const Case& c : cases) {
    std::string out;
    percent_encode_step(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
    EXPECT_EQ(percent_encode_bytes(c.in), c.out) << c.in;
  }
}

TEST(QueryText, AppendsToWhatTheCallerHas) {
  std::string out = "q=";
  percent_encode_bytes_step("a b", out);
  percent_encode_step("/", out);
  EXPECT_EQ(out, "q=a%20b%2F");
}

}  // namespace
}  // namespace orvo::util
