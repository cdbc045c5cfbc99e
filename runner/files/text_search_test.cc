#include "runner/files/text_search.h"

#include <gtest/gtest.h>

#include <string>

#include "mask/random_texts.h"

namespace orvo::files {
namespace {

using Clock = std::chrono::steady_clock;

std::string repeated(std::string_view line, size_t n) {
  std::string out;
  out.reserve(line.size() * n);
  for (size_t i = 0; i < n; ++i) out += line;
  return out;
}

HitCollector collector() {
  return HitCollector([] { return std::string("f"); }, UINT64_MAX, UINT64_MAX);
}

// A pattern, a text holding no secret, and its hit lines.
struct HitCase {
  const char* pattern;
  std::string text;
  std::vector<std::string> hits;
};

// Each text searched as it stands and as one masked already.
template <size_t N>
void expect_hits(const HitCase (&cases)[N]) {
  for (const auto& [pattern, text, hits] : cases) {
    for (const bool masked : {false, true}) {
      const Result<Matcher> m = compile_matcher(pattern);
      ASSERT_TRUE(m) << pattern;
      HitCollector got = collector();
      EXPECT_EQ(search_text(*m, text, got, masked, Clock::now() + std::chrono::hours(1)),
                TextEnd::Searched);
      EXPECT_EQ(got.lines, hits) << pattern << (masked ? " masked" : "");
    }
  }
}

// Patterns whose classes could run on across line ends: each match ends on
// the line it began on, so a line that holds none is never a hit, however
// far the next line that does lies.
TEST(SearchText, AMatchEndsOnTheLineItBegins) {
  const HitCase cases[] = {
      {"^[^#]*=", repeated("a\n", 3) + "=", {"f:4:="}},
      {"^[^#]*=", "a\n#=\nb =", {"f:3:b ="}},
      {"foo\\s+bar", "foo\nbar\nfoo  bar\n", {"f:3:foo  bar"}},
      {"[^a]+$", "a\n\nab\n", {"f:3:ab"}},
      {"x\\D*y", "x\ny\nx-y\n", {"f:3:x-y"}},
      {"(?s)a.b", "a\nb\na-b\n", {"f:3:a-b"}},
  };
  expect_hits(cases);
}

// Where every match holds one of a few bytes, only the lines holding one are
// looked at; a line holding a match is never passed over, whichever case of
// a character it is written in.
TEST(SearchText, EveryLineHoldingAMatchIsFoundWhereOnlySomeAreLookedAt) {
  const HitCase cases[] = {
      {"^\\s*#", "x\n  #a\n#\na#\n", {"f:2:  #a", "f:3:#"}},
      {"\\w+_\\w+\\(", "a_b(\nab(\na_b\n(a_b\n", {"f:1:a_b("}},
      {"[=:]\\s*$", "a =\na = b\nc:\t\r\n", {"f:1:a =", "f:3:c:\t"}},
      // Lines that hold what every match holds, line after line: past the
      // first ones, the rest of the text is matched whole, and the hits are
      // those of each line alone.
      {"\\b[a-p]{16}\\b",
       repeated("abcdefghijklmnopq\n", 150) + "x abcdefghijklmnop\n" +
           repeated("abcdefghijklmnopq\n", 9) + "abcdefghijklmnop",
       {"f:151:x abcdefghijklmnop", "f:161:abcdefghijklmnop"}},
      {"#$",
       repeated("#x\n", 100) + "a#\r\n#x\n" + repeated("##\n", 2),
       {"f:101:a#", "f:103:##", "f:104:##"}},
      // A run of a class: a line end or a byte beyond ASCII breaks it.
      {"[0-9a-f]{12}",
       "0123456789a\nb0123456789ab\n0123456789a\xC3\xA9"
       "b\n",
       {"f:2:b0123456789ab"}},
      // The other case of a character beyond ASCII may share no byte with it.
      {"(?i)\\377", "a\n\xC5\xB8\n\xC3\xBF\n", {"f:2:\xC5\xB8", "f:3:\xC3\xBF"}},
      // A character given by its code is matched as written, whose lower case
      // may be written with other bytes: Y with diaeresis, hooked B, the micro
      // sign.
      {"\\570", "x\n\xC5\xB8\n", {"f:2:\xC5\xB8"}},
      {"-\\570", "x\n-\xC5\xB8\n", {"f:2:-\xC5\xB8"}},
      {"\\601", "x\n\xC6\x81\n", {"f:2:\xC6\x81"}},
      {"1 \\265s", "took 1 \xC2\xB5s\n", {"f:1:took 1 \xC2\xB5s"}},
      // "[:]" names no class, nor does a "[:" that ends a range: the class
      // ends at the "]" after it, and what follows is no part of it, here an
      // alternative that one letter matches.
      {"[a[:]|b]{12}", "a\nkey: value\nb\n", {"f:1:a", "f:2:key: value"}},
      {"[0-[:alpha:]|x]{12}", "A\nkey: value\nx\n", {"f:1:A", "f:2:key: value"}},
      // A count with a leading zero is no count: the braces and the digits
      // are matched as they stand.
      {"[0-9a-f]{012}", "0123456789ab\na{012}\n", {"f:2:a{012}"}},
      {"^x{00}$", "\nx{00}\n", {"f:2:x{00}"}},
  };
  expect_hits(cases);
}

// A pattern read as a chain of classes judges every line as the regex
// does, also where masking changes a line or a secret runs across lines:
// texts of the pieces secrets are made of, searched with the chain and
// with the regex alone, give the same hits.
TEST(SearchText, AChainOfClassesFindsTheHitsTheRegexFinds) {
  const char* const patterns[] = {
      "^\\s*#",  "[=:]\\s*$", "\\w+_\\w+\\(", "^\\s*$",   "\\]$", "[0-9a-f]{12}", "^[a-z]+",
      "\\w{3}$", "=\\s*\"",   "^$",           "[A-Z]{4}", "\\d+", ":\\s*[a-z]+$", "[ -~]{20,}",
  };
  std::vector<std::string> pieces = mask::secret_pieces();
  for (const char* piece : {"**password**: ", "<password>", "</password>", "{\"token\": \"", "\"}",
                            "Authorization: Bearer ", "[MASKED:secret]", "&password=", "#", "]"})
    pieces.push_back(piece);
  std::vector<std::pair<Matcher, Matcher>> matchers;  // with the chain, and without
  for (const char* pattern : patterns) {
    Result<Matcher> chained = compile_matcher(pattern), alone = compile_matcher(pattern);
    ASSERT_TRUE(chained && alone);
    ASSERT_TRUE(chained->chain.has_value()) << pattern;
    alone->chain.reset();
    matchers.emplace_back(std::move(*chained), std::move(*alone));
  }
  mask::RandomTexts texts(pieces, 20261216, 40);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = texts.next();
    for (size_t k = 0; k < matchers.size(); ++k) {
      for (const bool masked : {false, true}) {
        HitCollector with_chain = collector(), without = collector();
        const auto deadline = Clock::now() + std::chrono::hours(1);
        search_text(matchers[k].first, text, with_chain, masked, deadline);
        search_text(matchers[k].second, text, without, masked, deadline);
        ASSERT_EQ(with_chain.lines, without.lines) << patterns[k] << " in\n" << text;
      }
    }
  }
}

// One of a few bytes is found wherever it stands in a block of a wide read:
// a line that ends in one is a hit, wherever it ends, and one that holds
// one elsewhere is not.
TEST(SearchText, OneOfAFewBytesIsFoundWhereverItStands) {
  for (const std::string bytes : {"=:", ";=:", ",;=:"})
    for (const char byte : bytes)
      for (size_t at = 0; at < 70; ++at) {
        const std::string pattern = "[" + bytes + "]$";
        const std::string text = std::string(at, '.') + byte + ".\n" + std::string(at, '~') + byte +
                                 "\n" + std::string(40, '.') + "\n";
        const Result<Matcher> m = compile_matcher(pattern);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->scope, Scope::Bytes) << pattern;
        HitCollector got = collector();
        search_text(*m, text, got, false, Clock::now() + std::chrono::hours(1));
        ASSERT_EQ(got.lines, (std::vector<std::string>{"f:2:" + text.substr(at + 3, at + 1)}))
            << pattern << " " << byte << " at " << at;
      }
}

// A line ending in "\r\n" is shown without its "\r", and the pattern is
// matched against the line as shown: a "\r" is no byte of it for a class or
// \s to take, and a $ matches before it. A last line without a "\n" keeps
// the "\r" it ends in.
TEST(SearchText, ALineIsMatchedWithoutTheCarriageReturnOfItsEnd) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"x.$", "ax\r\nbx-\r\n", {"f:2:bx-"}},
      {"x\\s$", "ax\r\nbx \r\n", {"f:2:bx "}},
      {"x[^a]", "ax\r\nbxb\r\n", {"f:2:bxb"}},
      {"a$", "a\r\nb\r\na", {"f:1:a", "f:3:a"}},
      {"^\\s*$", "a\r\n\r\n \r\nb", {"f:2:", "f:3: "}},
      {"\\Cb", "a\r\nb\r\ncb\r\n", {"f:3:cb"}},
      {"\\B$", "ax\r\nb-\r\n", {"f:2:b-"}},
      {"a\\r", "a\r\nba\rc\r\n", {"f:2:ba\rc"}},
      {"b$", "b\r\nb\r", {"f:1:b"}},
      {"b\\r$", "b\r\nb\r", {"f:2:b\r"}},
      {"b$", "a\r\nb\r", {}},
      {";$", "a;\r\nb;\r", {"f:1:a;"}},
      {"\\S$", "a;\r\nb;\r", {"f:1:a;"}},
  };
  for (const auto& [pattern, text, hits] : cases) {
    const Result<Matcher> m = compile_matcher(pattern);
    ASSERT_TRUE(m) << pattern;
    HitCollector got = collector();
    EXPECT_EQ(search_text(*m, text, got, false, Clock::now() + std::chrono::hours(1)),
              TextEnd::Searched);
    EXPECT_EQ(got.lines, hits) << pattern;
  }
}

// A line is a hit by its own text alone. \C takes any byte, a line end
// too: a pattern that runs on from a line masking leaves as it is into the
// next line must not make that line a hit, else the hit tells, guess by
// guess, what the next line's marker hides.
TEST(SearchText, ALineIsAHitByItsOwnTextAlone) {
  for (const char* secret_line :
       {"api_key: QZJXsecret1234abcd\n", "AWS_SECRET_ACCESS_KEY=QZJXsecret1234abcd\n",
        "Authorization: Bearer QZJXsecret1234abcdefgh\n",
        "db = \"postgres://user:QZJXsecret1234@host/db\"\n"}) {
    const std::string text = std::string("# foo\n") + secret_line;
    const std::string reach = "foo\\C{" + std::to_string(text.find("QZJX") - 5) + "}";
    for (const std::string& pattern : {reach + "QZJX", reach + "AAAA", std::string("foo\\C")}) {
      const Result<Matcher> m = compile_matcher(pattern);
      ASSERT_TRUE(m) << pattern;
      HitCollector got = collector();
      EXPECT_EQ(search_text(*m, text, got, false, Clock::now() + std::chrono::hours(1)),
                TextEnd::Searched);
      EXPECT_EQ(got.lines, std::vector<std::string>()) << pattern << " over " << text;
    }
  }
}

// The deadline holds inside a text: a search that begins after it ends
// before it has looked at every line, with what it found so far.
TEST(SearchText, TheDeadlineHoldsInsideAText) {
  const std::string text = repeated("x=1\n", 20000);
  for (const char* pattern : {"x=1", "^[^#]*=", "1$"}) {
    const Result<Matcher> m = compile_matcher(pattern);
    ASSERT_TRUE(m);
    HitCollector late = collector();
    EXPECT_EQ(search_text(*m, text, late, false, Clock::now() - std::chrono::seconds(1)),
              TextEnd::Late)
        << pattern;
    EXPECT_LT(late.lines.size(), 20000u) << pattern;
    HitCollector in_time = collector();
    EXPECT_EQ(search_text(*m, text, in_time, false, Clock::now() + std::chrono::hours(1)),
              TextEnd::Searched);
    EXPECT_EQ(in_time.lines.size(), 20000u) << pattern;
  }
}

}  // namespace
}  // namespace orvo::files
