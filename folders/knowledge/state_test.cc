/*
 * Pins down the JSON text of the sync state: what the writer gives for a State, and which texts
 * the parser takes or refuses. The writer has one fixed layout, checked character by character,
 * while the parser also reads members in another order, records as bare arrays and keys it does
 * not know. The tests are independent of each other and touch no disk.
 */
#include "folders/knowledge/state.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo::filesync {
namespace {

using remote::wire::parse_sync_state;
using remote::wire::write_sync_state;

TEST(SyncStateJson, EmptyStateForm) {
  EXPECT_EQ(write_sync_state(State{}),
            "{\n  \"server\": \"\",\n  \"ns\": 0,\n  \"files\": {},\n  \"conflicts\": {},\n"
            "  \"deletes\": []\n}");
}

// Paths are added as b.md then a "q".md and come out sorted, and the quotes in a path are escaped.
// Reading the text back must give an equal State, so a field added to the state has to be both
// written and parsed.
TEST(SyncStateJson, WritesMembersInRecordOrderAndReadsBack) {
  State s;
  s.server = "https://k.example";
  s.ns = -3;
  s.files["개발 지침/b.md"] = Base{.id = 9, .part = "", .rev = -1, .sha = ""};
  s.files["개발 지침/a \"q\".md"] = Base{.id = 2, .part = "", .rev = 4, .sha = "ab"};
  s.conflicts["프로젝트 지식/s/SKILL.md"] =
      Conflict{.id = 5, .part = "SKILL.md", .rev = 7, .copy = "c", .why = "both_changed"};
  // Given as z, a and written as a, z: the text does not depend on insertion order.
  s.deletes = {"z", "a"};
  const std::string text = write_sync_state(s);
  EXPECT_EQ(text,
            "{\n"
            "  \"server\": \"https://k.example\",\n"
            "  \"ns\": -3,\n"
            "  \"files\": {\n"
            "    \"개발 지침/a \\\"q\\\".md\": {\n"
            "      \"id\": 2,\n"
            "      \"part\": \"\",\n"
            "      \"rev\": 4,\n"
            "      \"sha\": \"ab\"\n"
            "    },\n"
            "    \"개발 지침/b.md\": {\n"
            "      \"id\": 9,\n"
            "      \"part\": \"\",\n"
            "      \"rev\": -1,\n"
            "      \"sha\": \"\"\n"
            "    }\n"
            "  },\n"
            "  \"conflicts\": {\n"
            "    \"프로젝트 지식/s/SKILL.md\": {\n"
            "      \"id\": 5,\n"
            "      \"part\": \"SKILL.md\",\n"
            "      \"rev\": 7,\n"
            "      \"copy\": \"c\",\n"
            "      \"why\": \"both_changed\"\n"
            "    }\n"
            "  },\n"
            "  \"deletes\": [\n"
            "    \"a\",\n"
            "    \"z\"\n"
            "  ]\n"
            "}");
  EXPECT_EQ(parse_sync_state(text), s);
}

TEST(SyncStateJson, ReadsShortFormsAndLaterKeys) {
  const Result<State> bare = parse_sync_state(R"({"ns": 4, "server": "s", "other": [1]})");
  ASSERT_TRUE(bare.has_value()) << bare.error().render();
  EXPECT_EQ(bare->ns, 4);
  EXPECT_TRUE(bare->files.empty() && bare->conflicts.empty() && bare->deletes.empty());

  // In the array form position replaces the key: server, ns, files, conflicts, deletes. A path
  // repeated in `files` is no error and its last record wins, so p ends with id 4 and rev 5. The
  // doubled "d" collapses to one entry.
  const Result<State> arrays =
      parse_sync_state(R"(["s", 1, {"p": [3, "x", 2, "h"], "p": [4, "", 5, ""]}, {}, ["d", "d"]])");
  ASSERT_TRUE(arrays.has_value()) << arrays.error().render();
  EXPECT_EQ(arrays->files.at("p"), (Base{.id = 4, .part = "", .rev = 5, .sha = ""}));
  EXPECT_EQ(arrays->deletes.size(), 1u);
}

TEST(SyncStateJson, RefusesBrokenRecords) {
  // The unlabelled cases: a file object without rev, a rev of 2147483648, which is one more than
  // an int32_t holds, a conflict array with four of its five entries, and text after the closing
  // brace.
  for (const char* text : {
           R"({"server": "s"})",                                       // no ns
           R"({"ns": 1})",                                             // no server
           R"({"server": "s", "ns": 1, "ns": 2})",                     // repeated member
           R"({"server": "s", "ns": 1, "files": {"p": [1, "", 2]}})",  // short array
           R"({"server": "s", "ns": 1, "files": {"p": {"id": 1, "part": "", "sha": ""}}})",
           R"({"server": "s", "ns": 1, "files": {"p": [1, "", 2147483648, ""]}})",
           R"({"server": "s", "ns": 1, "conflicts": {"p": [1, "", 2, "c"]}})",
           R"({"server": "s", "ns": 1} x)",
       }) {
    EXPECT_FALSE(parse_sync_state(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace orvo::filesync
