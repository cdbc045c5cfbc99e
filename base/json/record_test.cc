/*
 * Feeds small JSON texts to the record readers and compares either the values read or the exact
 * error line, so a change of wording in a message fails here as surely as a change of behaviour.
 * Each text is parsed first and then handed to a member kind, a record shape or the unit variant
 * reader, and the outcome is flattened to a string so that successes and failures fit in one
 * table. The order of checks is tested too: where a text has two faults, the expected line shows
 * which one is met first.
 */
#include "base/json/record.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace remote::json {
namespace {

using test_support::outcome;
using test_support::parsed;

// The default source is Buffered, unlike that of read_record, so surplus array elements are worded
// "{n} elements in sequence" unless a case passes Source::Tree.
template <class K>
Result<typename K::type> read_as(std::string_view text, Source s = Source::Buffered) {
  // The parsed value is a temporary that dies with this statement, so a kind's result has to own
  // what it keeps.
  return K::read(parsed(text), s);
}

TEST(Describe, FoundValues) {
  // Numbers show their stored kind: 5 is an integer while 5.0 keeps its ".0". The string with
  // control characters is built with its length, 11 bytes, since the embedded NUL would otherwise
  // cut it after "c". In the last case the zero width space is escaped, while the Hangul syllable
  // and the no-break space stay as they are.
  const std::pair<Value, const char*> cases[] = {
      {Value(), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value(5), "integer `5`"},
      {Value(-1), "integer `-1`"},
      {Value(5.0), "floating point `5.0`"},
      {Value(1.5), "floating point `1.5`"},
      {Value(1e20), "floating point `1e20`"},
      {Value(-0.0), "floating point `-0.0`"},
      {Value(Array{}), "sequence"},
      {Value(Object{}), "map"},
      {Value("git status"), "string \"git status\""},
      {Value(std::string("a\"b\\c\0\t\n\r\x01\x7f", 11)), R"(string "a\"b\\c\0\t\n\r\u{1}\u{7f}")"},
      {Value("\xe2\x80\x8b\xed\x95\x9c\xc2\xa0"), "string \"\\u{200b}\xed\x95\x9c\xc2\xa0\""},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(describe(v), want);
}

// An integer outside the range is an "invalid value", but a number written with a point or
// exponent is an "invalid type" even when it is whole: 1e3 is held as the float 1000.0 and refused
// by I64. The limits are tried on both sides, as with 4294967295 and 4294967296 for U32.
TEST(MemberKinds, AcceptAndRefuse) {
  // All the reads run while this table is built. The text read is not kept, so a failure prints
  // only the two outcomes.
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {outcome(read_as<U64>("5")), "ok"},
      {outcome(read_as<U64>("18446744073709551615")), "ok"},
      {outcome(read_as<U64>("5.0")), "invalid type: floating point `5.0`, expected u64"},
      {outcome(read_as<U64>("-1")), "invalid value: integer `-1`, expected u64"},
      {outcome(read_as<U64>("\"10\"")), "invalid type: string \"10\", expected u64"},
      {outcome(read_as<U64>("null")), "invalid type: null, expected u64"},
      {outcome(read_as<Usize>("-5")), "invalid value: integer `-5`, expected usize"},
      {outcome(read_as<Usize>("2.5")), "invalid type: floating point `2.5`, expected usize"},
      {outcome(read_as<U32>("4294967295")), "ok"},
      {outcome(read_as<U32>("4294967296")), "invalid value: integer `4294967296`, expected u32"},
      {outcome(read_as<U32>("1.0")), "invalid type: floating point `1.0`, expected u32"},
      {outcome(read_as<I64>("-9223372036854775808")), "ok"},
      {outcome(read_as<I64>("9223372036854775807")), "ok"},
      {outcome(read_as<I64>("9223372036854775808")),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {outcome(read_as<I64>("null")), "invalid type: null, expected i64"},
      {outcome(read_as<I64>("1e3")), "invalid type: floating point `1000.0`, expected i64"},
      {outcome(read_as<I32>("-2147483648")), "ok"},
      {outcome(read_as<I32>("2147483648")), "invalid value: integer `2147483648`, expected i32"},
      {outcome(read_as<I32>("-2147483649")), "invalid value: integer `-2147483649`, expected i32"},
      {outcome(read_as<I32>("1.5")), "invalid type: floating point `1.5`, expected i32"},
      {outcome(read_as<Text>("\"\"")), "ok"},
      {outcome(read_as<Text>("null")), "invalid type: null, expected a string"},
      {outcome(read_as<Flag>("1")), "invalid type: integer `1`, expected a boolean"},
      {outcome(read_as<Flag>("\"true\"")), "invalid type: string \"true\", expected a boolean"},
      {outcome(read_as<F64>("\"50\"")), "invalid type: string \"50\", expected f64"},
      {outcome(read_as<Any>("[null, {\"a\": 1.5}]")), "ok"},
      {outcome(read_as<Opt<U32>>("null")), "ok"},
      {outcome(read_as<Opt<U32>>("-1")), "invalid value: integer `-1`, expected u32"},
      {outcome(read_as<List<Text>>("[]")), "ok"},
      {outcome(read_as<List<Text>>("[\"a\", 1]")), "invalid type: integer `1`, expected a string"},
      {outcome(read_as<List<Text>>("\"a\"")), "invalid type: string \"a\", expected a sequence"},
      {outcome(read_as<List<Text>>("null")), "invalid type: null, expected a sequence"},
      {outcome(read_as<Pair<Text, Text>>("[\"a\"]")),
       "invalid length 1, expected a tuple of size 2"},
      {outcome(read_as<Pair<Text, Text>>("[]")), "invalid length 0, expected a tuple of size 2"},
      {outcome(read_as<Pair<Text, Text>>("[\"a\", \"b\", \"c\"]")),
       "invalid length 3, expected 2 elements in sequence"},
      {outcome(read_as<Pair<Text, Text>>("[\"a\", \"b\", \"c\"]", Source::Tree)),
       "invalid length 3, expected fewer elements in array"},
      {outcome(read_as<Pair<Text, Text>>("[\"a\", 2, \"c\"]")),
       "invalid type: integer `2`, expected a string"},
      {outcome(read_as<Pair<U32, U32>>("0")),
       "invalid type: integer `0`, expected a tuple of size 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // In the table "ok" says only that a read succeeded; the values themselves are checked from here
  // on.
  EXPECT_EQ(*read_as<F64>("50"), 50.0);
  EXPECT_EQ(*read_as<F64>("-2"), -2.0);
  EXPECT_EQ(*read_as<Opt<U32>>("null"), std::nullopt);
  using Span = Pair<U32, U32>;
  // The alias and the extra parentheses keep the commas between template arguments out of the
  // macro's own argument list.
  EXPECT_EQ(*read_as<Span>("[3, 4]"), (std::pair<uint32_t, uint32_t>(3, 4)));
  // Both sides are compared as trees, so the different spacing of the two texts has no effect.
  EXPECT_EQ(*read_as<Any>("[null, {\"a\": 1.5}]"), parsed("[null,{\"a\":1.5}]"));
}

// Declaration order differs from name order on purpose.
struct Sample {
  uint64_t zeta = 0;
  std::string alpha;
  std::optional<std::string> note;
  // Starts as true, so that an absent flag can be told from one that was merely zeroed.
  bool flag = true;
};
// The order here sets both the array positions and which absent field is reported first. Each kind
// must give exactly the member's type, or read_member does not compile; hence Opt<Text> for the
// optional string.
constexpr Field kSampleFields[] = {
    field<&Sample::zeta, U64>("zeta"),
    field<&Sample::alpha, Text>("alpha"),
    field<&Sample::note, Opt<Text>>("note", Presence::Optional),
    field<&Sample::flag, Flag>("flag", Presence::Defaulted),
};
// The shape only points at the table through a span, so the table must live as long as the shape
// does.
constexpr RecordShape kSample{"struct Sample", kSampleFields};
constexpr RecordShape kObjectOnly{"struct Sample", kSampleFields, false};

// Gives the record as "zeta|alpha|note|flag", or the error line if the read failed. A note holding
// the text "none" would look the same as no note.
std::string read_sample(std::string_view text, Source s = Source::Buffered,
                        const RecordShape& shape = kSample) {
  auto r = read_record<Sample>(parsed(text), shape, s);
  if (!r) return r.error().message();
  return std::to_string(r->zeta) + "|" + r->alpha + "|" + r->note.value_or("none") + "|" +
         (r->flag ? "true" : "false");
}

TEST(RecordReader, Objects) {
  // "Zeta" is skipped as an undeclared name, which leaves zeta absent. An empty object also names
  // zeta, the first declared, although alpha sorts before it. Defaulted covers absence only: a
  // null flag is still refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"zeta": 1, "alpha": "a", "extra": [1, {"x": null}]})", "1|a|none|true"},
      {R"({"zeta": 1, "alpha": "a", "note": null, "flag": false})", "1|a|none|false"},
      {R"({"zeta": 1, "alpha": "a", "note": "n"})", "1|a|n|true"},
      {R"({"Zeta": 1, "alpha": "a"})", "missing field `zeta`"},
      {R"({})", "missing field `zeta`"},
      {R"({"zeta": 1})", "missing field `alpha`"},
      // A wrong value is reported before an absent member, and of two wrong
      // values the one whose name sorts first.
      {R"({"alpha": 2})", "invalid type: integer `2`, expected a string"},
      {R"({"zeta": "z", "alpha": 2})", "invalid type: integer `2`, expected a string"},
      {R"({"zeta": 1, "alpha": "a", "flag": null})", "invalid type: null, expected a boolean"},
      {R"({"zeta": 1, "alpha": "a", "note": 3})", "invalid type: integer `3`, expected a string"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_sample(text), want) << text;
}

TEST(RecordReader, Arrays) {
  // Three elements are enough because flag, the last field, is defaulted; two are not, yet the
  // message still counts all 4 declared fields.
  const std::pair<const char*, const char*> cases[] = {
      {R"([1, "a", "n", false])", "1|a|n|false"},
      {R"([1, "a", null])", "1|a|none|true"},
      // An optional member is not defaulted: the array must still hold it.
      {R"([1, "a"])", "invalid length 2, expected struct Sample with 4 elements"},
      {R"([])", "invalid length 0, expected struct Sample with 4 elements"},
      {R"([1, "a", null, true, 5])", "invalid length 5, expected 4 elements in sequence"},
      // Elements are converted before the surplus is noticed.
      {R"([1, 2, null, true, 5])", "invalid type: integer `2`, expected a string"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_sample(text), want) << text;
  // The same five elements as above, so only the source changes the wording.
  EXPECT_EQ(read_sample(R"([1, "a", null, true, 5])", Source::Tree),
            "invalid length 5, expected fewer elements in array");
  // With positional off, an array that would otherwise fit is refused for its type.
  EXPECT_EQ(read_sample(R"([1, "a", null, true])", Source::Tree, kObjectOnly),
            "invalid type: sequence, expected struct Sample");
}

TEST(RecordReader, RepeatedMemberRefusedWhenNoted) {
  // Both zeta and other are repeated, but other is undeclared and so is not reported, though it
  // comes first in name order.
  auto v = parse(R"({"zeta": 1, "alpha": "a", "zeta": 2, "other": 1, "other": 2})",
                 {.note_repeats = true});
  // Stops the test here on a failed parse, since the next line dereferences v.
  ASSERT_TRUE(v);
  EXPECT_EQ(outcome(read_record<Sample>(*v, kSample)), "duplicate field `zeta`");
  // Without note_repeats the later value silently wins, so zeta is 2.
  auto plain = parse(R"({"zeta": 1, "alpha": "a", "zeta": 2})");
  EXPECT_EQ(read_record<Sample>(*plain, kSample)->zeta, 2u);
}

TEST(RecordReader, UnitVariants) {
  constexpr std::string_view kNames[] = {"allow", "deny", "ask"};
  // Every accepted text names "deny", so one check of position 1 serves them all, and position 0
  // could not pass by accident. An empty array is no substitute for {}, and an object with no
  // member or with two is refused before a variant is chosen.
  const std::pair<const char*, const char*> cases[] = {
      {R"("deny")", "ok"},
      {R"({"deny": null})", "ok"},
      {R"({"deny": {}})", "ok"},
      {R"({"deny": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"deny": []})", "invalid type: sequence, expected unit"},
      {R"({"Deny": null})", "unknown variant `Deny`, expected one of `allow`, `deny`, `ask`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"deny": null, "ask": null})", "invalid value: map, expected map with a single key"},
      {R"("Deny")", "unknown variant `Deny`, expected one of `allow`, `deny`, `ask`"},
      {R"(1)", "invalid type: integer `1`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
  };
  for (const auto& [text, want] : cases) {
    auto r = read_unit_variant(parsed(text), kNames);
    EXPECT_EQ(outcome(r), want) << text;
    // The position exists only on success; the refused cases end with the message check.
    if (r) {
      EXPECT_EQ(*r, 1u) << text;
    }
  }
}

}  // namespace
}  // namespace remote::json
