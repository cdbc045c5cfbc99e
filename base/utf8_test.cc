#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8ValidPrefix, StopsAtTheFirstFaultWhereverItFallsInAWord) {
  const std::string run(13, 'a');  // past one eight-byte word
  struct Case {
    std::string text;
    size_t valid;
  };
  const Case cases[] = {
      {"", 0},
      {run, 13},
      {run + "\x80" + run, 13},                  // a lone continuation byte
      {run + "\xC3\xA9" + run, 28},              // é
      {"\xEA\xB0\x80\xED\x9E\xA3", 6},           // 가, 힣
      {run + "\xEF\xBF\xBD", 16},                // U+FFFD itself is valid
      {run + "\xC0\xAF", 13},                    // an overlong '/'
      {run + "\xED\xA0\x80", 13},                // a surrogate
      {run + "\xF4\x90\x80\x80", 13},            // past U+10FFFF
      {run + "\xEA\xB0", 13},                    // cut at the end
      {"abcdefg\xC3\xA9" + run, 22},             // a character across a word's edge
      {std::string("abc\0def", 7) + "\xFF", 7},  // NUL is ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::valid_prefix(c.text), c.valid) << c.text;
    EXPECT_EQ(utf8::is_valid(c.text), c.valid == c.text.size()) << c.text;
  }
}

}  // namespace
