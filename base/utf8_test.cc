#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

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
      // Past and inside blocks of 32 bytes.
      {std::string(31, 'a') + "\x80" + std::string(40, 'a'), 31},
      {std::string(40, 'a') + "\x80", 40},
      {std::string(70, 'a') + "\xC3\xA9" + std::string(33, 'b'), 105},
      {std::string(64, 'a') + "\xEA\xB0", 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::valid_prefix(c.text), c.valid) << c.text;
    EXPECT_EQ(utf8::is_valid(c.text), c.valid == c.text.size()) << c.text;
  }
}

TEST(Utf8CharStart, MovesACutOutOfACharacterBackOrForward) {
  // a at 0, é at 1-2, 가 at 3-5, 😀 at 6-9, b at 10.
  const std::string text =
      "a\xC3\xA9\xEA\xB0\x80\xF0\x9F\x98\x80"
      "b";
  struct Case {
    std::string text;
    size_t cut;
    size_t back;
    size_t forward;
  };
  const Case cases[] = {
      {text, 0, 0, 0},
      {text, 1, 1, 1},
      {text, 2, 1, 3},     // inside the two-byte é
      {text, 3, 3, 3},     // just after it
      {text, 4, 3, 6},     // inside 가, one byte in
      {text, 5, 3, 6},     // two bytes in
      {text, 7, 6, 10},    // inside 😀, one byte in
      {text, 9, 6, 10},    // at its last byte
      {text, 10, 10, 10},  // b
      {text, 11, 11, 11},  // the end
      {text, 50, 11, 11},  // past the end
      {"", 0, 0, 0},
      {"\x80\x80"
       "a",
       1, 0, 2},  // stray continuation bytes at the start
      {"ab\x80\x80\x80\x80\x80"
       "c",
       6, 1, 7},                // a run longer than any character is passed over whole
      {"ab\xEA\xB0", 3, 2, 4},  // a three-byte character cut short at the end
      {"ab\xEA", 2, 2, 2},      // its lead byte is where a character starts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::char_start(c.text, c.cut), c.back) << "cut " << c.cut << " of " << c.text;
    EXPECT_EQ(utf8::char_end(c.text, c.cut), c.forward) << "cut " << c.cut << " of " << c.text;
  }
}

TEST(Utf8UnfinishedTail, CountsOnlyACharacterTheEndCutsShort) {
  struct Case {
    std::string text;
    size_t tail;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xEA\xB0\x80", 0},  // whole
      {"a\xEA", 1},          // lead only
      {"a\xEA\xB0", 2},      // lead and one of two
      {"a\xF0\x9F\x98", 3},  // lead and two of three
      {"\xF0\x9F\x98", 3},   // the whole text is the cut character
      {"a\xC3", 1},          // two-byte lead
      {"a\x80", 0},          // a stray continuation byte is not a cut
      {"a\x80\x80\x80", 0},  // nor three of them
      {"a\xFF", 0},          // a byte that starts nothing
      {"a\xC3\xA9\x80", 0},  // é and a stray byte after it
      {"a\xE0\x80", 2},      // the pattern alone decides, not the ranges
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::unfinished_tail(c.text), c.tail) << c.text;
}

TEST(Utf8Next, ReadsEachByteOfAnIllFormedSequenceAsOneReplacement) {
  struct Case {
    std::string text;
    std::vector<char32_t> read;
  };
  const Case cases[] = {
      {"\xC3\xA9", {0xE9}},
      {"\xEA\xB0\x80", {0xAC00}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // overlong '/'
      {"\xE0\x9F\xBF", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong three-byte form
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
      {"\xF0\x8F\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // overlong four-byte form
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xEA\xB0"
       "a",
       {0xFFFD, 0xFFFD, 'a'}},  // cut short before an ASCII byte
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::decode_all(c.text), c.read) << c.text;
}

// The Unicode White_Space characters, and no other code point.
TEST(Utf8IsWhiteSpace, HoldsForTheWhiteSpaceCharactersOnly) {
  const std::set<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                     0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                     0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                     0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (utf8::is_white_space(c) != spaces.contains(c))
      ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(c);
  }
}

}  // namespace
