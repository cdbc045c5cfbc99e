#include "runner/files/literals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvo::files {
namespace {

using Literals = std::vector<std::string>;

std::optional<Literals> literals_of(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto set = RequiredLiterals::of(pattern, options);
  if (!set) return std::nullopt;
  Literals out = set->literals();
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RequiredLiterals, OnlyWhereEveryMatchHoldsOne) {
  struct Case {
    const char* pattern;
    std::optional<Literals> literals;
  };
  const Case cases[] = {
      {"(malloc|calloc|realloc)\\(", Literals{"calloc(", "malloc(", "realloc("}},
      {"EXPORT_SYMBOL", Literals{"export_symbol"}},
      {"(?i)\\bcopyright\\b", Literals{"copyright"}},
      {"(?:foo|ba)rx", Literals{"barx", "foorx"}},
      {"(?:foo|b)x", std::nullopt},  // "bx" is too short to hold back
      {"foo|\\w+", std::nullopt},    // \w+ needs no literal
      {"foo.*", Literals{"foo"}},
      {"fo*bar", Literals{"bar"}},
      {"x?", std::nullopt},
      // Folded, k and s match the Kelvin sign and the long s as well: the
      // longest part without them is looked for.
      {"(?i)kelvin", Literals{"elvin"}},
      {"(?i:class)", Literals{"cla"}},
      {"(?i)static\\s+inline\\s+\\w+\\s*\\(", Literals{"inline", "tatic"}},
      {"(?i)kiss", std::nullopt},  // "i" is too short to hold back, and too many ways
      // Where the rest is too short, each way of writing the literal.
      {"(?i)token", Literals{"token",
                             "to\xE2\x84\xAA"
                             "en"}},
      {"(?i)(?:ask|token)",
       Literals{"ask", "as\xE2\x84\xAA", "a\xC5\xBFk", "a\xC5\xBF\xE2\x84\xAA", "token",
                "to\xE2\x84\xAA"
                "en"}},
      {"kelvin", Literals{"kelvin"}},
      // Characters beyond ASCII, or given by code, are left to the regex.
      {"\xC3\x89t\xC3\xA9", std::nullopt},
      {"[k\\x{212A}]elvin", std::nullopt},
      {"(unclosed", std::nullopt},
  };
  for (const auto& [pattern, literals] : cases)
    EXPECT_EQ(literals_of(pattern), literals) << pattern;
}

TEST(RequiredBytes, AFewBytesOneOfWhichEveryMatchHolds) {
  struct Case {
    const char* pattern;
    std::string bytes;  // in order; none when they cannot be told
  };
  const Case cases[] = {
      {"^\\s*#", "#"},
      {"[=:]\\s*$", ":="},
      {"\\]$", "]"},
      // Both are held: the rarer one serves.
      {"\\w+_\\w+\\(", "("},
      {"x=|y:", ":="},
      {"#?x=", "="},         // the # may be missing
      {"(?i)foo#bar", "#"},  // no letter, which folding may change
      {"a|#", ""},           // a match may be the letter alone
      {"(?i)k", ""},         // nor the Kelvin sign
      {"[0-9a-f]{32}", ""},  // a match of letters holds no other byte
      {"^\\s*$", ""},        // nor does an empty one
      {"\\x23\\s", ""},      // a byte written by its code is not read
      // nor a character beyond ASCII, whose other case may share no byte
      // with it: "\xC3\xBF" and "\xC5\xB8".
      {"(?i)\\377", ""},
      {"\\w+", ""},
  };
  // Hundreds of literals, each holding "#": weighing them one by one takes
  // time in the square of their number, and is not begun.
  std::string many;
  for (int k = 0; k < 300; ++k) many += (k ? "|" : "") + std::to_string(k * 7919) + "#";
  for (const Case& c : cases) {
    RE2::Options options;
    options.set_log_errors(false);
    std::string bytes = required_bytes(c.pattern, options);
    std::sort(bytes.begin(), bytes.end());
    EXPECT_EQ(bytes, c.bytes) << c.pattern;
  }
  RE2::Options options;
  options.set_log_errors(false);
  EXPECT_EQ(required_bytes("x#|y#", options), "#");
  EXPECT_EQ(required_bytes(many, options), "");
}

TEST(RequiredLiterals, FinderGivesEachPlaceInOrder) {
  RE2::Options options;
  const auto set = RequiredLiterals::of("(alpha|gamma)x", options);
  ASSERT_TRUE(set);
  const std::string_view text = "GAMMAX alphax\n gAmmax";
  RequiredLiterals::Finder finder(*set);
  EXPECT_EQ(finder.next(text, 0), 0u);
  EXPECT_EQ(finder.next(text, 1), 7u);
  EXPECT_EQ(finder.next(text, 8), 15u);
  EXPECT_EQ(finder.next(text, 16), std::string_view::npos);
  EXPECT_EQ(finder.next(text, text.size()), std::string_view::npos);
}

// Every place a literal begins is found, its letters in either case and
// nothing else folded, from any starting point: at the text's ends,
// overlapping itself, beside near misses of its rare byte.
TEST(RequiredLiterals, FinderAgreesWithAPlainFindEverywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"xyz", "xyzxyxyzzxy xyz"},
      {"aab", "aaab aab aaaab"},
      {"(qqq|zzq)", "zzqqqzzqqq qq zz"},
      {"export_symbol", "EXPORT_SYMBOL(x) export_symbo export_symbol"},
      {"(malloc|calloc|realloc)\\(", "realloc(calloc(malloc(m(alloc( malloc"},
      {"abc", "ab"},
      // '[' and '{', '@' and '`' differ only where case does for letters.
      {"x\\{yz", "x[yz X{YZ x{yz x[YZx{yZ"},
      {"q@`q", "q`@q Q@`Q q@@q q``q q@`q"},
      // Long enough to be looked through many places at once.
      {"xyz", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyxyzyyyyyyyyyyyyyyxyzyzxzyxyzxxyyzz xyz"},
      {"(qqq|zzq)",
       "zzzzzzzzzzzzzzzzzzzzqqzqzqqzzzzzzzzzzzzzzzzzzzzzzqqqzzzzzzzzzzzzzzzzzzzzzzzzq"},
      {"(?i)token",
       "TOKEN to\xE2\x84\xAA"
       "en toke to\xE2\x84\xAA tOkEn"},
  };
  for (const auto& [pattern, text] : cases) {
    RE2::Options options;
    const auto set = RequiredLiterals::of(pattern, options);
    ASSERT_TRUE(set) << pattern;
    // A plain find in the text with its A-Z lowered.
    std::string lowered(text);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    RequiredLiterals::Finder finder(*set);
    for (size_t from = 0; from <= lowered.size(); ++from) {
      size_t first = std::string::npos;
      for (const std::string& literal : set->literals())
        first = std::min(first, lowered.find(literal, from));
      EXPECT_EQ(finder.next(text, from), first) << pattern << " from " << from;
    }
  }
}

// A text with only some of the literals a match needs together cannot match.
TEST(RequiredLiterals, TextMayMatchOnlyWithAllItNeeds) {
  RE2::Options options;
  const auto set = RequiredLiterals::of("static\\s+inline\\s+\\w+", options);
  ASSERT_TRUE(set);
  EXPECT_EQ(literals_of("static\\s+inline\\s+\\w+"), (Literals{"inline", "static"}));
  for (const auto& [text, may] : {std::pair{"static x;\n", false},
                                  {"inline y;\n", false},
                                  {"inline y;\nstatic x;", true},
                                  {"none", false}}) {
    RequiredLiterals::Finder finder(*set);
    finder.next(text, 0);
    EXPECT_EQ(finder.text_may_match(), may) << text;
  }
}

}  // namespace
}  // namespace orvo::files
