/*
 * Checks the reading of item rows, the files made from them, the change bodies and the per-item
 * text cache. The first three work on plain values; the last goes through a fake server that
 * counts its requests.
 */
#include "folders/knowledge/items.h"

#include <gtest/gtest.h>

#include <string>

#include "folders/knowledge/requests.h"
#include "folders/knowledge/test_transport.h"

namespace orvo::filesync {
namespace {

namespace json = remote::json;

json::Value parsed(std::string_view text) {
  return json::parse(text).value();
}

TEST(KnowledgeItems, ReadsRowsLeniently) {
  const ItemRow row = read_item_row(parsed(
      R"({"kind": "skill", "name": 5, "folder": "f", "rev": 4294967298, "extra": 1,
          "files": [{"path": "a", "text": 3}, {"text": "no path"}, "bare", {"path": "b", "text": "t"}]})"));
  EXPECT_EQ(row.kind, "skill");
  EXPECT_EQ(row.name, "");
  // 4294967298 is 2^32 + 2, so 2 remains.
  EXPECT_EQ(row.rev, 2);  // the low 32 bits
  // The numeric text reads as empty, the entry without a path is gone, and the bare string becomes
  // a path without text.
  EXPECT_EQ(row.files, (std::vector<RowFile>{{"a", ""}, {"bare", ""}, {"b", "t"}}));
  EXPECT_EQ(read_item_row(parsed(R"({"rev": 1.0})")).rev, 0);
  EXPECT_EQ(read_item_row(json::Value()), ItemRow{});
}

TEST(KnowledgeItems, FilesOfAnItem) {
  const ItemRow instruction = test_row("instruction", "a.md", "x/y", "\nhi  \n\n", 0);
  // Leading line breaks and trailing white space go, and one line break ends the text.
  EXPECT_EQ(item_files(instruction), (std::vector<ItemFile>{{"개발 지침/x/y/a.md", "", "hi\n"}}));
  const ItemRow skill{.kind = "skill",
                      .name = "deploy",
                      .folder = "",
                      .description = "d",
                      .body = "b",
                      .files = {{"run.sh", "r"}, {"refs/a.txt", "a"}}};
  // SKILL.md is composed from the row's fields and comes first; the other files keep their texts
  // and order.
  EXPECT_EQ(item_files(skill),
            (std::vector<ItemFile>{{"프로젝트 지식/deploy/SKILL.md", "SKILL.md",
                                    "---\nname: \"deploy\"\ndescription: \"d\"\n---\n\nb\n"},
                                   {"프로젝트 지식/deploy/run.sh", "run.sh", "r"},
                                   {"프로젝트 지식/deploy/refs/a.txt", "refs/a.txt", "a"}}));
}

TEST(KnowledgeItems, ChangeBodies) {
  EXPECT_EQ(json::to_compact_text(upload_body("", "text", nullptr).value()), R"({"body":"text"})");
  // The front matter has no description, so the body must leave that key out rather than send an
  // empty one.
  EXPECT_EQ(
      json::to_compact_text(upload_body("SKILL.md", "---\nname: n\n---\nbody\n", nullptr).value()),
      R"({"body":"body","name":"n"})");
  const ItemRow row = test_row("skill", "", "", "", 0, {{"A", "old a"}, {"B", "b"}});
  // The changed file moves to the end, and B is sent along unchanged because the list goes out
  // whole.
  EXPECT_EQ(json::to_compact_text(upload_body("A", "new a", &row).value()),
            R"({"files":[{"path":"B","text":"b"},{"path":"A","text":"new a"}]})");
  const Result<json::Object> no_row = upload_body("A", "x", nullptr);
  ASSERT_FALSE(no_row.has_value());
  EXPECT_EQ(no_row.error().render(), "스킬을 읽지 못했습니다");
}

TEST(KnowledgeItems, ServerTextsAreFetchedOncePerItem) {
  testing_support::FakeKnowledge server(3);
  FakeTransport t(server);
  const int64_t id = server.add_skill("", "s", "d", "b", {{"x.txt", "x"}});
  TextCache cache;
  EXPECT_EQ(fetch_server_text(t, 3, cache, id, "x.txt"), "x");
  EXPECT_EQ(fetch_server_text(t, 3, cache, id, "SKILL.md"),
            "---\nname: \"s\"\ndescription: \"d\"\n---\n\nb\n");
  // Two parts of one item cost one request. The count is taken before the lookup of "y.txt", so it
  // says nothing about what a missing part costs.
  EXPECT_EQ(server.count("GET", id), 1u);
  const Result<std::string> missing = fetch_server_text(t, 3, cache, id, "y.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().render(), "서버에 그 파일이 없습니다");
}

}  // namespace
}  // namespace orvo::filesync
