/*
 * Checks that the masker's patterns behave as a Unicode-aware engine would and that their
 * shortcuts change no result. The first tests take the bottom layer: the rewritten character
 * classes, the edge flags that come out of the rewrite, and the word boundary test. The later ones
 * run replace_all() twice over the same text, once with a table pattern and its finders and once
 * with a bare pattern compiled from the same expression, and compare byte offsets. The random
 * texts come from generators that carry their state from one text to the next, so the order of
 * patterns and loops decides which text each check sees.
 */
#include "mask/patterns.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "mask/random_texts.h"

namespace mask {
namespace {

// The classes the patterns are rewritten to and the word test used for
// boundaries agree with the character database.
TEST(Patterns, UnicodeClassesMatchTheCharacterDatabase) {
  // Each of these patterns is a single class, so a full match on one encoded character asks
  // exactly whether the class holds it.
  const RE2 space(unicode_pattern("\\s"));
  const RE2 not_space(unicode_pattern("\\S"));
  const RE2 word(unicode_pattern("\\w"));
  const RE2 digit(unicode_pattern("\\d"));
  // Every code point below 0x10000 is tried, and every seventh from there up to 0x30000, which
  // keeps the run short while still sampling the higher planes. Zero is left out.
  for (char32_t c = 1; c < 0x30000; c += (c < 0x10000 ? 1 : 7)) {
    // Surrogates are not characters and have no valid UTF-8 form, so there is nothing to match.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = utf8::encode(c);
    ASSERT_EQ(RE2::FullMatch(s, space), utf8::is_white_space(c))
        << std::hex << static_cast<uint32_t>(c);
    // Not-equal is meant here: \S has to match exactly where the character is not white space.
    ASSERT_NE(RE2::FullMatch(s, not_space), utf8::is_white_space(c))
        << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(RE2::FullMatch(s, word), is_word_char(c)) << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(RE2::FullMatch(s, digit),
              u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER)
        << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(Patterns, UnicodePatternRewrite) {
  using Lead = Pattern::Lead;
  struct {
    std::string in;
    Lead lead;
    std::string sample;
    bool matches;
    unsigned edges;
  } const cases[] = {
      {"(?i)\\b(bearer\\s+)x", Lead::Checked, "BEARER\u2003x", true, kWordStart},
      {"[^\\s:]+", Lead::Checked, "a\u00A0", false, kNoEdges},
      {"\\bAB\\d\\b", Lead::Checked, "AB\u0663", true, kWordStart | kWordEnd},
      {"a[\\s\\S]b", Lead::Checked, "a\nb", true, kNoEdges},
      {"[^>\\w]", Lead::Checked, "\u00E9", false, kNoEdges},
      // A matched lead: the start of the text or one non-word character.
      {"(?i)(\\b(?:ab|cd))", Lead::Matched, "AB", true, kLeadChar},
      {"(?i)(\\b(?:ab|cd))", Lead::Matched, "\u3000cd", true, kLeadChar},
      {"(?i)(\\b(?:ab|cd))", Lead::Matched, "\u00E9cd", false, kLeadChar},
  };
  for (const auto& c : cases) {
    // The flags add up to 7 at most, so 99 can only remain if the rewrite did not write to edges.
    // Starting from 0 would hide that in the cases that expect kNoEdges.
    unsigned edges = 99;
    const RE2 re(unicode_pattern(c.in, &edges, c.lead));
    // A pattern that failed to compile matches nothing, which would let the cases expecting no
    // match pass for the wrong reason.
    ASSERT_TRUE(re.ok()) << c.in;
    EXPECT_EQ(RE2::FullMatch(c.sample, re), c.matches) << c.in << " " << c.sample;
    EXPECT_EQ(edges, c.edges) << c.in;
  }
}

TEST(Patterns, WordBoundary) {
  const std::string text = "a b한_c.";
  // Offsets: a=0, ' '=1, b=2, 한=3..5, _=6, c=7, .=8, end=9
  const std::pair<size_t, bool> cases[] = {{0, true},  {1, true}, {2, true}, {3, false},
                                           {6, false}, {8, true}, {9, false}};
  // Offset 3 lies between b and 한 and offset 6 between 한 and the underscore, word characters on
  // both sides, so neither is a boundary. At 9 the full stop meets the end of the text, which
  // counts as non-word, so that is none either.
  for (const auto& [at, want] : cases) EXPECT_EQ(word_boundary_at(text, at), want) << at;
}

using Spans = std::vector<std::pair<size_t, size_t>>;

// Lists the byte span of each match by way of replace_all(), so edge checks and finders apply as
// in masking. The callback always returns false: the copy stays unchanged and the search goes on
// from the end of each match. For a kLeadChar pattern the span begins after the leading character,
// as replace_all() has already cut it off.
Spans matches(const std::string& text, const Pattern& pattern) {
  Spans spans;
  std::string copy = text;
  replace_all(copy, pattern, [&](std::string_view t, const re2::StringPiece* g, std::string&) {
    const size_t start = static_cast<size_t>(g[0].data() - t.data());
    spans.emplace_back(start, start + g[0].size());
    return false;
  });
  return spans;
}

// A start finder only saves time: with it a pattern finds exactly the
// matches the engine finds scanning the whole text.
TEST(Patterns, StartFindersMissNothing) {
  // Pieces of the forms the patterns look for, whole and broken, mixed with separators and blanks.
  // U+017F and U+212A are there because they fold to s and k when case is ignored, so a finder
  // that compares only ASCII letters would skip a place where the engine matches.
  const std::vector<std::string> pieces = {"sk-",
                                           "ghp_",
                                           "glpat-",
                                           "xoxb-",
                                           "xoxp-",
                                           "xoxa-",
                                           "-",
                                           "_",
                                           "a",
                                           "Z",
                                           "0",
                                           "9",
                                           "+",
                                           "/",
                                           "=",
                                           ":",
                                           "*",
                                           "#",
                                           " ",
                                           "\t",
                                           "\n",
                                           "\r\n",
                                           "-----BEGIN ",
                                           "RSA ",
                                           "PRIVATE KEY-----",
                                           "-----END ",
                                           "한",
                                           "\u017F",
                                           "\u00A0",
                                           "abcdefghij",
                                           "ABCDEFGHIJ0123456789",
                                           "db.example.com:5432:app:alice:pw",
                                           "aZ09aZ09aZ09aZ09aZ09",
                                           "(",
                                           "'",
                                           "\"",
                                           ",",
                                           "DB_PASSWORD",
                                           "\u3000",
                                           "('token',",
                                           "( \"token\" ,",
                                           "(\u3000'token',",
                                           "'v')",
                                           "\"v\"",
                                           "define",
                                           "setenv",
                                           "\u017Fet",
                                           "\u2192",
                                           "x.set",
                                           ", 1)",
                                           "(cfg.section ,",
                                           "(\u017Fection,",
                                           "(_a\u00A0,",
                                           ", True)",
                                           ", 0x1)",
                                           "<add name=",
                                           " KEY =",
                                           "\u212Aey=",
                                           "nam",
                                           " value=",
                                           "value ="};
  // A xorshift generator with a fixed seed, so each run sees the same texts. The state must not be
  // zero, since it would then stay zero.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const SecretPatterns& table = secret_patterns();
  for (const Pattern* p : {&table.private_key, &table.pgpass, &table.vendor_token,
                           &table.high_entropy, &table.call_value, &table.add_value}) {
    // Without a finder both sides would run the same search and the comparison would prove
    // nothing.
    ASSERT_NE(p->start, nullptr);
    // Start finder, groups finder and settler default to null, so replace_all() lets the engine
    // search unanchored from each position.
    Pattern unfiltered(p->re.pattern());
    unfiltered.edges = p->edges;  // the leading boundary was taken off the text
    for (int n = 0; n < 3000; ++n) {
      std::string text;
      // Zero to 39 pieces; the count is drawn once, when the loop starts. Zero gives an empty
      // text, for which both sides must report no match.
      for (size_t k = next() % 40; k > 0; --k) text += pieces[next() % pieces.size()];
      ASSERT_EQ(matches(text, *p), matches(text, unfiltered)) << p->re.pattern() << "\n" << text;
    }
  }
}

// Groups told from a match alone, and matches read by hand, are those the
// engine finds: quotes after prefix letters, a block scalar header whose
// comment ends in a quote at its line's end or at the text's end, names
// with marks, blanks or letters that fold to ASCII ones, a search that goes
// on inside a name, forms that only look like a quoted value.
TEST(Patterns, GroupsFinderAgreesWithTheEngine) {
  const Pattern& p = secret_patterns().name_value;
  ASSERT_NE(p.groups, nullptr);
  ASSERT_NE(p.settle, nullptr);
  // The reference has neither settler nor groups finder, so every match and all its groups come
  // from the engine in one call.
  Pattern engine(p.re.pattern());
  engine.edges = p.edges;
  const auto groups = [](const std::string& text, const Pattern& pattern) {
    std::vector<Spans> all;
    std::string copy = text;
    replace_all(copy, pattern, [&](std::string_view t, const re2::StringPiece* g, std::string&) {
      Spans spans;
      // Six is the whole match and the five groups of name_value, which is also the size of the
      // array in replace_all(); a further group needs both raised. A group that took no part is
      // recorded at SIZE_MAX, which keeps it apart from one that matched empty at a real offset.
      for (int i = 0; i < 6; ++i)
        spans.emplace_back(g[i].data() ? static_cast<size_t>(g[i].data() - t.data()) : SIZE_MAX,
                           g[i].size());
      all.push_back(std::move(spans));
      return false;
    });
    return all;
  };
  const std::vector<std::string> cases = {"password = rb\"v\"",
                                          "token: f'{x}' x",
                                          "secret=bRu\"v\"\n",
                                          "password: | # \"x\"\n",
                                          "token: > # 'x'",
                                          "PASSWORD='\n",
                                          "api_key = \\\n\"v\"",
                                          "**Password:** \"v\"",
                                          "x pa\u017F\u017Fword = \"v\" password = \"w\"",
                                          "\u212Aey: 'k' token: 'v'",
                                          "password = \"vtoken = \"w\"",
                                          "my.db-password_\t:\t\"v\"",
                                          "password_*: \"v\"",
                                          "password = urb\"v\"",
                                          "Password=B'v' API-KEY:''",
                                          "tokens = [\"a\"] secret == \"b\"",
                                          "password\n= \"v\"",
                                          "passwor = \"v\" token:\"w\"",
                                          "secret \u00A0= \"v\"",
                                          "password = \u00E9\"v\""};
  // No spans are written down: the engine's answer is the reference. EXPECT lets the remaining
  // cases run after a failure, while the random loop below stops at its first.
  for (const std::string& text : cases) EXPECT_EQ(groups(text, p), groups(text, engine)) << text;
  RandomTexts texts(secret_pieces(), 88, 12);
  for (int n = 0; n < 20000; ++n) {
    const std::string text = texts.next();
    ASSERT_EQ(groups(text, p), groups(text, engine)) << text;
  }
}

}  // namespace
}  // namespace mask
