/*
 * Pins down the memo's JSON form from both sides. One test compares the written text byte for byte
 * and reads it back; a table then lists what the reader accepts and which error each refused text
 * gives. The rest cover defaults for absent members, the array form and the name lookup. A change
 * to the layout or to an error's wording shows up here first.
 */
#include "chat/memo_wire.h"

#include <gtest/gtest.h>

namespace orvo::wire {
namespace {

TEST(MemoWire, WritesEveryMemberInItsOrder) {
  chat::MemoRecord m;
  m.server = "https://orvo.example";
  m.model = "medium-llama";
  // Listed out of order on purpose. std::map sorts its keys, and "12" comes before
  // "12@/home/kim/app" because a prefix sorts first, as the expected text shows.
  m.conv = {{"12@/home/kim/app", -3}, {"12", 40}};
  m.folders = {{"/home/kim/app", "7"}};
  // The value needs more than 32 bits, so a narrower integer anywhere on the way would change it.
  m.folders_at = {{"/home/kim/app", 1700000000000}};
  EXPECT_EQ(memo_to_text(m),
            "{\n"
            "  \"server\": \"https://orvo.example\",\n"
            "  \"project\": null,\n"
            "  \"namespace\": null,\n"
            "  \"model\": \"medium-llama\",\n"
            "  \"conv\": {\n"
            "    \"12\": 40,\n"
            "    \"12@/home/kim/app\": -3\n"
            "  },\n"
            "  \"folders\": {\n"
            "    \"/home/kim/app\": \"7\"\n"
            "  },\n"
            "  \"folders_at\": {\n"
            "    \"/home/kim/app\": 1700000000000\n"
            "  },\n"
            "  \"external\": {}\n"
            "}");
  // The round trip catches a writer and a reader that disagree, which the text comparison alone
  // would miss.
  EXPECT_EQ(memo_from_text(memo_to_text(m)).value(), m);
}

TEST(MemoWire, ReadsLenientlyWhereItMayAndRefusesTheRest) {
  // Some refusals sit on an edge. 9223372036854775808 is one more than a signed 64-bit integer can
  // hold, so it is out of range and not of a wrong type. 1e3 is a whole number, yet its exponent
  // makes it floating point.
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  } cases[] = {
      {R"({"server":"s"})", ""},
      {R"({"server":"s","project":null,"namespace":null})", ""},
      {R"({"server":"s","extra":[1,{"a":2}],"conv":{"1":-5}})", ""},
      {"{\"server\":\"s\"} \t\r\n", ""},
      {R"(["s",null,"ns",null,{},{},{},{}])", ""},
      {R"({"project":"p"})", "missing field `server`"},
      {R"({"server":"s","server":"t"})", "duplicate field `server`"},
      {R"({"server":"s","model":3})", "invalid type: integer `3`, expected a string"},
      {R"({"server":"s","folders_at":{"a":-1}})", "invalid value"},
      {R"({"server":"s","conv":{"a":1.5}})", "invalid type: floating point"},
      {R"({"server":"s","external":{"a":1e3}})", "invalid type: floating point"},
      {R"({"server":"s","conv":{"a":9223372036854775808}})", "invalid value"},
      {R"({"server":"s","folders":{"a":1}})", "invalid type: integer"},
      {R"({"server":"s"} x)", "at line 1"},
      {R"(["s",null,null,null,{},{},{}])", "invalid length 7"},
      {R"("s")", "invalid type"},
  };
  for (const Case& c : cases) {
    const Result<chat::MemoRecord> r = memo_from_text(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().render();
    } else {
      // ASSERT leaves the test here, because the next check calls error(), which needs a failed
      // result.
      ASSERT_FALSE(r.has_value()) << c.text;
      // A substring search, so the table need not spell out whatever else the rendered error
      // contains.
      EXPECT_NE(r.error().render().find(c.error), std::string::npos)
          << c.text << ": " << r.error().render();
    }
  }
}

TEST(MemoWire, AbsentAndNullReadAlike) {
  const auto a = memo_from_text(R"({"server":"s","project":null,"conv":{}})").value();
  const auto b = memo_from_text(R"({"server":"s"})").value();
  // Whole-record equality, so a null project against a missing one and an empty conv against a
  // missing one must each leave the same state.
  EXPECT_EQ(a, b);
  EXPECT_FALSE(b.project);
  EXPECT_TRUE(b.folders.empty() && b.folders_at.empty() && b.external.empty() && b.conv.empty());
  // All eight positions are filled with different content, so a shift by one would meet a wrong
  // type or lose "k".
  EXPECT_EQ(memo_from_text(R"(["s","p","n","m",{"k":2},{"f":"1"},{"f":9},{"e":4}])")->conv.at("k"),
            2);
}

TEST(MemoWire, MemberNames) {
  EXPECT_EQ(memo_field_from_str("server"), MemoField::Server);
  EXPECT_EQ(memo_field_from_str("folders_at"), MemoField::FoldersAt);
  EXPECT_EQ(memo_field_from_str("external"), MemoField::External);
  // Matching is by exact bytes, so a capital letter makes the name unknown, and read_memo would
  // then skip the member.
  EXPECT_EQ(memo_field_from_str("Server"), MemoField::Unknown);
  EXPECT_EQ(memo_field_from_str(""), MemoField::Unknown);
}

}  // namespace
}  // namespace orvo::wire
