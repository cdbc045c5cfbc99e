// Writes and edits as the server sees them: jobs through the scripted agent,
// replies in their wire form.
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "runner/connect/test_link.h"

namespace orvo::connect {
namespace {

namespace json = remote::json;

TEST_F(LinkTest, WritesAndEditsAnswerInTheirWireForm) {
  start();
  const std::string shown = link_->state->paths.folder_text + "/src/a.txt";
  const std::string first = orvo::util::sha256_hex("one\r\n"),
                    second = orvo::util::sha256_hex("two\r\n");
  EXPECT_EQ(json::to_compact_text(ask(R"({"id":1,"op":"write","path":"src/a.txt",)"
                                      R"("content":"one\r\n","approved":false,"run_id":1})")),
            R"({"bytes":5,"count":0,"created":true,"how":"","kind":"wrote","lines":1,"path":")" +
                shown + R"(","sha256":")" + first + R"("})");
  // The LF of the edit finds the CRLF line, and the file keeps its CRLF.
  EXPECT_EQ(json::to_compact_text(
                ask(R"({"id":2,"op":"edit","path":"src/a.txt","old":"one\n","all":false,)"
                    R"("new":"two\n","approved":false,"run_id":1,"expect_sha256":")" +
                    first + R"("})")),
            R"({"bytes":5,"count":1,"created":false,"how":"정확히 맞춤","kind":"wrote","lines":1,)"
            R"("path":")" +
                shown + R"(","sha256":")" + second + R"("})");
  EXPECT_EQ(testing_support::read_file(work_.file("src/a.txt")), "two\r\n");
  // The digest the server last saw is stale now.
  EXPECT_EQ(
      json::to_compact_text(ask(R"({"id":3,"op":"edit","path":"src/a.txt","old":"two","all":false,)"
                                R"("new":"three","approved":false,"run_id":1,"expect_sha256":")" +
                                first + R"("})")),
      R"({"code":"refused","kind":"err","message":"마지막으로 읽거나 쓴 뒤 파일이 )"
      R"(바뀌었습니다. read_file 로 다시 읽은 뒤 고치세요"})");
  stop();
}

}  // namespace
}  // namespace orvo::connect
