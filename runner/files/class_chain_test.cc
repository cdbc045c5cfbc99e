/*
 * Holds the chain matcher to RE2's answers. One test sorts patterns into those read as a chain and
 * those left to the regex; the others run both engines on the same line and demand the same
 * verdict, on chosen pairs and then on random ones. No expected match is written by hand there: it
 * comes from an unanchored RE2 match on that line. The random test also checks that neither
 * verdict crowds out the other, since agreement on nearly constant answers would show little.
 */
#include "runner/files/class_chain.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

namespace orvo::files {
namespace {

// EXPECT rather than ASSERT, since a gtest ASSERT can only return from a void function. The search
// is unanchored, so a ^ or $ in the pattern is all that ties a match to the ends of the text.
bool regex_matches(const std::string& pattern, std::string_view text) {
  const RE2 re(pattern);
  EXPECT_TRUE(re.ok()) << pattern;
  return re.Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

TEST(ClassChain, ReadsOnlyClassesOnceOptionalOrRepeated) {
  const char* const read[] = {"^\\s*#",
                              "\\w+_\\w+\\(",
                              "[=:]\\s*$",
                              "\\]$",
                              "[0-9a-f]{32}",
                              "^\\s*$",
                              "",
                              "^",
                              "$",
                              "^$",
                              "a{0}",
                              "x{2,}y{0,3}",
                              "\\$",
                              "a\\\\$",
                              "[]a]",
                              "\\d{1,3}\\.\\d"};
  for (const char* pattern : read) EXPECT_TRUE(class_chain_of(pattern).has_value()) << pattern;
  const char* const left[] = {
      "(?i)token",  // folding reaches beyond ASCII: the Kelvin sign is a k
      "a|b",       "(ab)+",      "\\bword\\b", "a.c",       "[^a]",  "\\S+",        "\\W",
      "\\D",       "a{,3}",      "a{03}",      "a{1,02}",  // the regex reads them as themselves
      "a{2}{3}",   "a*?",        "a+?",                    // a quantifier after a quantifier
      "\xC3\xA9",  "[\xC3\xA9]", "\\pL",       "\\x41",     "\\101", "[[:alpha:]]", "a^",
      "$a",        "\\Aa",       "a\\z",       "\\Qa.b\\E", "\\C",   "\\n",
      "[0-9]{64}",  // more places than the chain holds
  };
  for (const char* pattern : left) EXPECT_FALSE(class_chain_of(pattern).has_value()) << pattern;
  // Nor more classes written than that, even where they take no place.
  std::string many;
  // Each piece, such as "[7]{0}", is six characters long. With the final x the first pattern
  // writes 65 classes; its first 62 * 6 characters are 62 whole pieces, so the second writes 63,
  // as many as a 64-bit state has places beside bit 0.
  for (int k = 0; k < 64; ++k) many += "[" + std::to_string(k % 10) + "]{0}";
  EXPECT_FALSE(class_chain_of(many + "x").has_value());
  EXPECT_TRUE(class_chain_of(many.substr(0, 62 * 6) + "x").has_value());
}

TEST(ClassChain, MatchesWhereTheRegexMatches) {
  // Places that may be passed over, next to each other and at both ends, a
  // chain of 63 places, and lines with bytes beyond ASCII and a "\r".
  struct Case {
    const char* pattern;
    const char* line;
  };
  // The "{62}a?" row also makes 62 + 1 = 63 places, so a full chain is tried with a place that may
  // be passed over too.
  const Case cases[] = {
      {"^\\s*#", "  #include"},
      {"^\\s*#", "x #"},
      {"^\\s*#", ""},
      {"[=:]\\s*$", "a = \t"},
      {"[=:]\\s*$", "a =b"},
      {"[=:]\\s*$", "a:\r"},
      {"a?b?c", "xc"},
      {"a?b?c", "ab"},
      {"^a?b?$", ""},
      {"^a?b?$", "ba"},
      {"x{2,}y{0,3}", "xxyyyy"},
      {"x{2,}y{0,3}", "xyx"},
      {"^[0-9]{63}$", "000000000000000000000000000000000000000000000000000000000000000"},
      {"^[0-9]{63}$", "00000000000000000000000000000000000000000000000000000000000000"},
      {"^[0-9]{62}a?$", "00000000000000000000000000000000000000000000000000000000000000"},
      {"é?a", "\xC3\xA9"},
      {"\\w+", "\xC3\xA9"},
      {"^\\w*$", "\xC3\xA9"},
      {"a*$", "bbb"},
      {"^a*b+$", "aab"},
      {"^a*b+$", "aaba"},
      {"\\(", "f()"},
      {"", ""},
      {"^$", "x"},
  };
  for (const Case& c : cases) {
    const auto chain = class_chain_of(c.pattern);
    if (!chain) {
      // Left to the regex: only the one row whose class is beyond ASCII.
      EXPECT_EQ(std::string_view(c.pattern), "é?a");
      continue;
    }
    EXPECT_EQ(chain->matches(c.line), regex_matches(c.pattern, c.line))
        << c.pattern << " on \"" << c.line << "\"";
  }
}

TEST(ClassChain, RandomChainsMatchAsTheRegexDoes) {
  const char* const atoms[] = {"a",   "b",   "_",   " ",    "#",    "=",      "\\(",
                               "\\s", "\\w", "\\d", "[ab]", "[=:]", "[a-c_]", "[]b]"};
  // The empty quantifier is listed three times in twelve, so about a quarter of the atoms stand
  // plain. Counts stop at 3 and a pattern has at most five atoms, which keeps every chain far
  // below the limit of places; the assertion that each pattern is read depends on that.
  const char* const quantifiers[] = {"",    "",    "",      "*",    "+",     "?",
                                     "{0}", "{2}", "{1,3}", "{2,}", "{0,2}", "{0,}"};
  const std::string alphabet[] = {"a", "b", "c", "_",  " ", "\t",       "#",           "=",
                                  ":", "(", "1", "\r", "]", "\xC3\xA9", "\xE2\x84\xAA"};
  // A fixed seed, and a plain remainder instead of a library distribution, give the same patterns
  // and lines on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  size_t read = 0, matched = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string pattern = pick(3) == 0 ? "^" : "";
    for (size_t k = 0, n = 1 + pick(5); k < n; ++k) {
      pattern += atoms[pick(std::size(atoms))];
      pattern += quantifiers[pick(std::size(quantifiers))];
    }
    if (pick(3) == 0) pattern += "$";
    const auto chain = class_chain_of(pattern);
    ASSERT_TRUE(chain.has_value()) << pattern;
    ++read;
    const RE2 re(pattern);
    ASSERT_TRUE(re.ok()) << pattern;
    for (int l = 0; l < 25; ++l) {
      std::string line;
      // Zero to eleven pieces, so empty lines occur too. Characters beyond ASCII are added whole,
      // which keeps the line valid UTF-8.
      for (size_t k = 0, n = pick(12); k < n; ++k) line += alphabet[pick(std::size(alphabet))];
      const bool expected = re.Match(line, 0, line.size(), RE2::UNANCHORED, nullptr, 0);
      matched += expected;
      ASSERT_EQ(chain->matches(line), expected) << pattern << " on \"" << line << "\"";
    }
  }
  // Both answers were given often.
  EXPECT_GT(matched, read * 25 / 10);
  // With 4000 patterns of 25 lines each, matches must number more than 10000 and fewer than 90000.
  EXPECT_LT(matched, read * 25 * 9 / 10);
}

}  // namespace
}  // namespace orvo::files
