#include "runner/files/class_run.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvo::files {
namespace {

TEST(ClassRun, OnlyAnAsciiClassRepeatedAtLeastADozenTimes) {
  struct Case {
    const char* pattern;
    size_t length;    // 0: not read as a run
    const char* has;  // bytes the class holds
    const char* not_has;
  };
  const Case cases[] = {
      {"[0-9a-f]{32}", 32, "09af", "gA \n"},
      {"\\b[A-Za-z0-9]{20,}\\b", 20, "aZ9", "_-"},
      {"^[0-9A-Fa-f]{12,40}$", 12, "0fF", "g"},
      {"\\w{16}", 16, "_a0", "-"},
      {"[\\-.]{12}", 12, "-.", "a"},
      {"[0-9a-f]{11}", 0, "", ""},       // too short to pass over much
      {"[^a]{32}", 0, "", ""},           // holds line ends and every other byte
      {"\\s{12}", 0, "", ""},            // holds line ends
      {"[\\x41-\\x5a]{12}", 0, "", ""},  // bytes by their codes are not read
      {"(?i)[a-f]{12}", 0, "", ""},      // folding: the Kelvin sign is a k
      {"[a-f]{12}x", 0, "", ""},         // more than the run
      {"[a-f]{012}", 0, "", ""},         // no count: the braces are text
      {"[a-f]{12}?", 0, "", ""},
      {"[a-f]+", 0, "", ""},
      {"[\xC3\xA9"
       "a]{12}",
       0, "", ""},  // a character beyond ASCII
      {"\\pL{12}", 0, "", ""},
      // A "[" inside a class is left to the regex: "[:]" names no class, nor
      // does a "[:" that ends a range, and the class ends before the "|".
      {"[[:xdigit:]]{12}", 0, "", ""},
      {"[a[:]|b]{12}", 0, "", ""},
      {"[0-[:alpha:]|x]{12}", 0, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<ClassRun> run = class_run_of(c.pattern);
    ASSERT_EQ(run.has_value(), c.length > 0) << c.pattern;
    if (!run) continue;
    EXPECT_EQ(run->length, c.length) << c.pattern;
    for (const char* b = c.has; *b; ++b) EXPECT_TRUE(run->bytes[*b]) << c.pattern << " " << *b;
    for (const char* b = c.not_has; *b; ++b) EXPECT_FALSE(run->bytes[*b]) << c.pattern << " " << *b;
  }
}

// Where the first long enough run reaches its length, a byte at a time.
size_t first_run(const ClassRun& run, std::string_view text, size_t from) {
  size_t length = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 && run.bytes[b] ? length + 1 : 0;
    if (length >= run.length) return i;
  }
  return std::string_view::npos;
}

// Runs of every length about the wanted one, begun and ended at every place
// of the wide reads, with bytes beyond ASCII whose low bits are a class byte's.
TEST(ClassRun, FindsTheRunThatFirstReachesItsLength) {
  std::mt19937 random(5);
  for (const size_t length : {12, 31, 32, 33, 40, 64, 70}) {
    std::array<bool, 128> hex{};
    for (const char c : std::string_view("0123456789abcdef")) hex[c] = true;
    const ClassRun run(hex, length);
    for (int round = 0; round < 400; ++round) {
      std::string text;
      while (text.size() < 300) {
        const size_t n = random() % (length + 3);
        for (size_t k = 0; k < n; ++k) text += "0123456789abcdef"[random() % 16];
        text += "g\n\xB0\xE1 "[random() % 5];
      }
      const size_t from = random() % 40;
      const size_t want = first_run(run, text, from);
      const size_t got = next_class_run(run, text, from);
      if (want == std::string_view::npos) {
        EXPECT_EQ(got, want) << text;
        continue;
      }
      // A place in that run, which begins length - 1 bytes before it.
      const auto in_class = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && run.bytes[b];
      };
      size_t end = want;
      while (end + 1 < text.size() && in_class(text[end + 1])) ++end;
      EXPECT_GE(got, want + 1 - length) << text;
      EXPECT_LE(got, end) << text;
    }
  }
}

}  // namespace
}  // namespace orvo::files
