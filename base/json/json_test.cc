/*
 * Checks how JSON values are stored, parsed and written, comparing against exact values and exact
 * text, error positions included. Larger sets of cases sit in tables that a loop runs through, so
 * a new case is usually a new row. The compact writer doubles as the way to look into a parsed
 * value, so a change to its output moves some parser tests as well. Several tests write a value
 * and parse it again, which ties the writer and the parser together.
 */
#include "base/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/test_support.h"
#include "base/utf8.h"

namespace remote::json {
namespace {

using test_support::parsed;

// Gives the error message of a text that fails. A text that parses comes back as "parsed: " plus
// its compact form, so a case that wrongly succeeds shows in the test output what was read.
std::string parse_error(std::string_view text) {
  auto r = parse(text);
  return r ? "parsed: " + to_compact_text(*r) : r.error().message();
}

// Collects the names in iteration order, which is what the ordering test compares.
std::vector<std::string> names(const Object& o) {
  std::vector<std::string> out;
  for (const Member& m : o) out.push_back(m.name);
  return out;
}

TEST(JsonObject, MembersSortByBytesAndRepeatsReplace) {
  Object o;
  // The names go in unsorted. They include prefixes of one another ("svn", "svn_root") and a name
  // whose first byte is 0xED, which must sort after "~" (0x7E). A comparison of signed chars would
  // put it first.
  for (const char* name :
       {"svn_uuid", "lost_total", "a", "svn", "_", "lost", "Z", "svn_root", "\xed\x95\x9c", "~"}) {
    o.put(name, name);
  }
  // "a" is already there, so this changes its value and adds no member.
  o.put("a", 2);
  EXPECT_EQ(names(o), (std::vector<std::string>{"Z", "_", "a", "lost", "lost_total", "svn",
                                                "svn_root", "svn_uuid", "~", "\xed\x95\x9c"}));
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(o.find("a"), nullptr);
  EXPECT_EQ(*o.find("a"), Value(2));
  EXPECT_EQ(o.find("b"), nullptr);
  EXPECT_TRUE(o.erase("lost"));
  EXPECT_FALSE(o.erase("lost"));
  // Ten distinct names went in and one was erased; the second put of "a" and the failed second
  // erase changed nothing.
  EXPECT_EQ(o.size(), 9u);
}

// The kind follows from the number, not from the C++ type: a signed 5 is Unsigned like a plain 0,
// and Negative is left for values below zero. A double stays Float even when it is whole, and an
// empty optional becomes null.
TEST(JsonValue, IntegersKeepTheirKind) {
  EXPECT_EQ(Value(0).kind(), Kind::Unsigned);
  EXPECT_EQ(Value(int64_t{5}).kind(), Kind::Unsigned);
  EXPECT_EQ(Value(-1).kind(), Kind::Negative);
  EXPECT_EQ(Value(std::numeric_limits<uint64_t>::max()).as_unsigned(),
            std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(Value(5.0).kind(), Kind::Float);
  EXPECT_EQ(Value(std::optional<int32_t>()).kind(), Kind::Null);
  EXPECT_EQ(Value(std::optional<int32_t>(-3)), Value(-3));
}

TEST(JsonValue, PuttingAValueCopiesIt) {
  Value carried = Array{};
  carried.as_array().emplace_back(1);
  carried.as_array().emplace_back("x");
  Object o;
  o.put("v", carried);
  // Changes the source after the put. The object must still hold the two elements it was given,
  // without the `true`.
  carried.as_array().push_back(true);
  EXPECT_EQ(to_compact_text(Value(std::move(o))), R"({"v":[1,"x"]})");
}

TEST(JsonParse, Scalars) {
  EXPECT_EQ(parsed(" null "), Value());
  EXPECT_EQ(parsed("true"), Value(true));
  EXPECT_EQ(parsed("\t\r\nfalse\n"), Value(false));
  EXPECT_EQ(parsed("0"), Value(0));
  // The largest and smallest numbers that still read as integers, 2^64 - 1 and -2^63. The float
  // cases further down start one step beyond each of them.
  EXPECT_EQ(parsed("18446744073709551615"), Value(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ(parsed("-9223372036854775808"), Value(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(parsed("-1"), Value(-1));
  // Past the 64-bit ranges, with a fraction or an exponent: floats.
  EXPECT_EQ(parsed("18446744073709551616"), Value(18446744073709551616.0));
  EXPECT_EQ(parsed("-9223372036854775809"), Value(-9223372036854775809.0));
  EXPECT_EQ(parsed("5.0"), Value(5.0));
  EXPECT_EQ(parsed("5e0"), Value(5.0));
  EXPECT_EQ(parsed("1E+2"), Value(100.0));
  EXPECT_EQ(parsed("-2.5e-3"), Value(-0.0025));
  // Too small for a double, which reads as zero and is not an error; too large is one, as the
  // "1e400" case in the Errors test shows.
  EXPECT_EQ(parsed("1e-400"), Value(0.0));
  const Value neg_zero = parsed("-0");
  ASSERT_EQ(neg_zero.kind(), Kind::Float);
  // Looks at the sign bit, since -0.0 == 0.0 would hold for either zero.
  EXPECT_TRUE(std::signbit(neg_zero.as_float()));
}

TEST(JsonParse, Strings) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("")", ""},
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\uD55C")", "A\xc3\xa9\xed\x95\x9c"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"\"\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80\"",
       "\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parsed(text), Value(want)) << text;
  // Kept out of the table because a `const char*` ends at the first NUL, so the wanted string
  // there would be empty.
  EXPECT_EQ(parsed(R"("\u0000")").as_string(), std::string(1, '\0'));
}

TEST(JsonParse, LoneSurrogatesReplacedWhenAsked) {
  // Each text as read with lone halves replaced (its compact form, or the
  // error); read strictly, every one of them fails.
  const std::pair<const char*, const char*> cases[] = {
      {R"("a\ud800b")", "\"a\uFFFDb\""},
      {R"("a\udc00b")", "\"a\uFFFDb\""},
      {R"("\ud83d")", "\"\uFFFD\""},
      {R"({"\udc00":["\udbff"]})", "{\"\uFFFD\":[\"\uFFFD\"]}"},
      {R"("\ud83d\ude00\ude00")", "\"\U0001F600\uFFFD\""},
      {R"("\uDBFF\uDFFF\uDFFF")", "\"\U0010FFFF\uFFFD\""},
      // After a lone leading half the next escape is read on its own, a
      // leading half with its own trailing one too.
      {R"("\ud83d\u0041")", "\"\uFFFDA\""},
      {R"("\ud800\ud83d\ude00")", "\"\uFFFD\U0001F600\""},
      {R"("\ud800\ud800")", "\"\uFFFD\uFFFD\""},
      {R"("\ud800\n")", "\"\uFFFD\\n\""},
      {R"("\ud800\ude0")", "invalid escape at line 1 column 13"},
      {R"("\ud800\u)", "EOF while parsing a string at line 1 column 10"},
      // Bytes that are not UTF-8 are still refused.
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& [text, want] : cases) {
    const auto r = parse(text, {.lone_surrogates_replaced = true});
    EXPECT_EQ(r ? to_compact_text(*r) : r.error().message(), want) << text;
    EXPECT_FALSE(parse(text)) << text;
  }
}

TEST(JsonParse, Containers) {
  // Spaces stand between all the tokens, and "b" comes before "a"; the compact text has neither
  // the spaces nor that order, since members are kept sorted.
  const Value v = parsed(R"( { "b" : [ 1 , [ ] , { } ] , "a" : { "x" : null } } )");
  EXPECT_EQ(to_compact_text(v), R"({"a":{"x":null},"b":[1,[],{}]})");
}

TEST(JsonParse, RepeatedNameKeepsTheLastValue) {
  const Value v = parsed(R"({"prefix": false, "tokens": ["a"], "prefix": true})");
  EXPECT_EQ(*v.find("prefix"), Value(true));
  EXPECT_EQ(v.as_object().size(), 2u);
  // Without note_repeats the object cannot tell that a name was repeated, although the last value
  // still wins.
  EXPECT_FALSE(v.as_object().repeated("prefix"));

  auto noted = parse(R"({"b": 1, "a": 2, "b": 3, "b": 4})", {.note_repeats = true});
  ASSERT_TRUE(noted);
  // Of 1, 3 and 4 the last one stays, and the repeat is recorded for "b" alone.
  EXPECT_EQ(*noted->find("b"), Value(4));
  EXPECT_TRUE(noted->as_object().repeated("b"));
  EXPECT_FALSE(noted->as_object().repeated("a"));
}

// Pins both the wording and the position of errors. Columns count from 1 and name the byte where
// reading stopped; at the end of the text that is one past the last byte, so three spaces give
// column 4. The last row checks that a newline starts the column count again.
TEST(JsonParse, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"   ", "EOF while parsing a value at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1", "EOF while parsing a list at line 1 column 3"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 7"},
      {R"("abc)", "EOF while parsing a string at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 4"},
      {"trux", "expected ident at line 1 column 4"},
      {"NaN", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 6"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\ud83d")", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"("\ud83dx")", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"("\ud83d\u0041")", "lone leading surrogate in hex escape at line 1 column 14"},
      {R"("\ude00")", "lone trailing surrogate in hex escape at line 1 column 8"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"{\n  \"a\": tru }", "expected ident at line 2 column 11"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_error(text), want) << text;
}

TEST(JsonParse, NestingStopsAtTheLimit) {
  // 127 open arrays are the deepest nesting accepted; one more fails at the 128th bracket, hence
  // column 128 below.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // Objects draw on the same limit. One level is five bytes long, so the 128th brace stands after
  // 127 * 5 = 635 bytes, at column 636. The text is never closed, but the limit is met first.
  for (int i = 0; i < 200; ++i) objects += R"({"a":)";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
  // Depth is counted along one path only: many shallow siblings are fine.
  std::string wide = "[";
  // Opens 2001 arrays in total but goes only three deep. This would fail if a closed array did not
  // give its level back.
  for (int i = 0; i < 1000; ++i) wide += std::string(i ? "," : "") + "[[]]";
  EXPECT_TRUE(parse(wide + "]").has_value());
}

TEST(JsonWrite, PrettyAndCompact) {
  Object o;
  o.put("b", true);
  // "a" is put second yet written first, as members come out in sorted order.
  o.put("a", Array{1, 2});
  const Value v = std::move(o);
  EXPECT_EQ(to_pretty_text(v), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": true\n}");
  EXPECT_EQ(to_compact_text(v), R"({"a":[1,2],"b":true})");

  // Empty containers stay on one line in the pretty form, with no line break between their
  // brackets.
  Object empty;
  empty.put("x", Array{});
  empty.put("y", Object{});
  empty.put("s", "a b");
  EXPECT_EQ(to_pretty_text(Value(std::move(empty))),
            "{\n  \"s\": \"a b\",\n  \"x\": [],\n  \"y\": {}\n}");
  EXPECT_EQ(to_pretty_text(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty_text(Value("x")), "\"x\"");
}

TEST(JsonWrite, Numbers) {
  // The integer limits must be written digit for digit, which a detour through double would spoil.
  // A whole float keeps its ".0" so that it reads back as a float. JSON has no spelling for NaN or
  // infinity, so they become null.
  const std::pair<Value, const char*> cases[] = {
      {Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value(-1), "-1"},
      {Value(0), "0"},
      {Value(5.0), "5.0"},
      {Value(std::nan("")), "null"},
      {Value(-std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(to_compact_text(v), want);
}

TEST(JsonWrite, StringEscapes) {
  const std::pair<std::string, const char*> cases[] = {
      {"a\x01z", R"("a\u0001z")"},
      {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
      {"\x1f\x7f", "\"\\u001f\x7f\""},
      {"\"\\/", R"("\"\\/")"},
      {"\xed\x95\x9c \xea\xb8\x80/", "\"\xed\x95\x9c \xea\xb8\x80/\""},
      {"a\xff"
       "b\xc3",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\""},
      {std::string("\0", 1), R"("\u0000")"},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(to_compact_text(Value(s)), want) << s;
  Object o;
  // Member names go through the same escaping as string values.
  o.put("k\"ey", 1);
  EXPECT_EQ(to_compact_text(Value(std::move(o))), R"({"k\"ey":1})");
}

// The shown form escapes what a terminal would act on, in member names too,
// and reads back to the same value; the plain form leaves those characters.
TEST(JsonWrite, ShownTextEscapesWhatATerminalActsOn) {
  const std::pair<std::string, const char*> cases[] = {
      {"a\x7f-", R"("a\u007f-")"},
      {"\u0080\u009b[31m\u009f", R"("\u0080\u009b[31m\u009f")"},
      {"\u202a\u202b\u202c\u202d\u202e", R"("\u202a\u202b\u202c\u202d\u202e")"},
      {"\u2066x\u2069", R"("\u2066x\u2069")"},
      {"\u200b\ufeff\U000E0041", R"("\u200b\ufeff\udb40\udc41")"},
      {"\x1b]0;T\x07\t\n", R"("\u001b]0;T\u0007\t\n")"},
      {"한 \u00a0é\u2013\U0001F600", "\"한 \u00a0é\u2013\U0001F600\""},
      {"a\xff", "\"a\xef\xbf\xbd\""},
  };
  for (const auto& [s, want] : cases) {
    SCOPED_TRACE(s);
    const Value v(s);
    EXPECT_EQ(to_compact_shown_text(v), want);
    // Compared with the repaired string rather than `s`, since a bad byte such as \xff was already
    // replaced on writing and cannot come back.
    EXPECT_EQ(parsed(to_compact_shown_text(v)).as_string(), utf8::make_valid(s));
  }
  Object o;
  o.put("k\u202e", "\u009b");
  EXPECT_EQ(to_compact_shown_text(Value(std::move(o))), R"({"k\u202e":"\u009b"})");
  EXPECT_EQ(to_compact_text(Value(std::string("\u009b\u202e"))), "\"\u009b\u202e\"");
}

TEST(JsonWrite, FloatTextIsShortestAndReadsBack) {
  // Pins where the plain form gives way to an exponent: 1e15 is written out and 1e16 is not, while
  // 0.00001 is still plain and 1.5e-7 is not. Whole numbers carry ".0" or an exponent, so the
  // parser reads them as floats again.
  const std::pair<double, const char*> cases[] = {
      {5.0, "5.0"},
      {1.5, "1.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {30.0, "30.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e20, "1e20"},
      {1.2345e17, "1.2345e17"},
      {1e-5, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {-2.5e300, "-2.5e300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {18446744073709551616.0, "1.8446744073709552e19"},
  };
  for (const auto& [d, want] : cases) {
    EXPECT_EQ(float_text(d), want);
    auto back = parse(float_text(d));
    ASSERT_TRUE(back) << want;
    EXPECT_EQ(back->as_double(), d) << want;
    // The comparison above treats 0.0 and -0.0 as equal, so the sign is checked separately.
    EXPECT_EQ(std::signbit(back->as_double()), std::signbit(d)) << want;
  }
}

TEST(JsonWrite, ParsedTextRoundTrips) {
  // Already in the writer's own form, with sorted names and no spaces, so the output can be
  // compared byte for byte.
  const char* text = R"({"a":[1,-2,3.25,"x\u0001",true,null,{}],"b":{"c":18446744073709551615}})";
  EXPECT_EQ(to_compact_text(parsed(text)), text);
  const Value v = parsed(text);
  // The pretty text has other spacing, so here the values are compared instead.
  EXPECT_EQ(parsed(to_pretty_text(v)), v);
}

}  // namespace
}  // namespace remote::json
