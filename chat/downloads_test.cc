/*
 * Tests the name rules with a table and the saving with temporary folders, reading the files back
 * to see that taken names keep their content. The download tests add a scripted server and move
 * the process into a temporary folder, because those calls store into the current one. An answer
 * is registered with the server before the call that fetches it.
 */
#include "chat/downloads.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/state.h"
#include "chat/test_chat.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// Starts from the empty answer and sets only body and type, so a test states just the bytes that
// should end up in the file.
testing_support::Answer bytes_answer(std::string body) {
  testing_support::Answer a = testing_support::empty_answer();
  a.body = std::move(body);
  a.content_type = "application/octet-stream";
  return a;
}

// Several names sit on the edge of a rule: 100 characters pass and 101 do not, and "con2.txt"
// merely begins like a device name.
TEST(DownloadNames, RefusedAndAccepted) {
  struct Case {
    std::string name;
    bool refused;
  } cases[] = {
      {"report.xlsx", false},
      {"con2.txt", false},
      {"COM10.txt", false},
      {"보고서.md", false},
      {std::string(100, 'a'), false},
      {std::string(101, 'a'), true},
      {"", true},
      {"CON.txt", true},
      {"con", true},
      {"lpt1", true},
      {"Aux.tar.gz", true},
      {"nul.", true},
      {".env", true},
      {"name.", true},
      {"name ", true},
      {"a:b", true},
      {"../x", true},
      {"a\\b", true},
      {"a\"b", true},
      {"a*b", true},
      {"a?b", true},
      {"a<b", true},
      {"a>b", true},
      {"a|b", true},
      {"a\rb", true},
      {"a\nb.txt", true},
      {"a\tb.txt", true},
      {"a\x7f.txt", true},
      {"a\u0085b", true},  // a C1 control (next line)
      {"a\x01b", true},
      {"a\u202eb", true},  // a direction override
      {"a\u200bb", true},  // an invisible character
      {"a\xff"
       "b",
       true},
  };
  // The last case splits its literal because a hex escape takes in the hex digits after it:
  // "\xffb" would be read as one number.
  for (const Case& c : cases) EXPECT_EQ(download_name_refused(c.name), c.refused) << c.name;
}

// The second save finds "a.zip" taken and the third finds "2-a.zip" taken as well, so the numbers
// go up by one.
TEST(SaveDownload, NeverOverwrites) {
  TempDir dir;
  dir.write("a.zip", "old");
  const Saved second = save_download_in(dir.path(), "a.zip", "new").value();
  EXPECT_FALSE(second.refused);
  EXPECT_EQ(second.path, dir.file("2-a.zip"));
  const Saved third = save_download_in(dir.path(), "a.zip", "newer").value();
  EXPECT_EQ(third.path, dir.file("3-a.zip"));
  EXPECT_EQ(read_file(dir.file("a.zip")), "old");
  EXPECT_EQ(read_file(dir.file("2-a.zip")), "new");
  EXPECT_EQ(read_file(dir.file("3-a.zip")), "newer");
}

TEST(SaveDownload, HundredTakenNamesIsAnError) {
  TempDir dir;
  dir.write("f", "");
  // With "f" itself this fills all 100 names that the save tries.
  for (int n = 2; n <= 100; ++n) dir.write(std::to_string(n) + "-f", "");
  EXPECT_FALSE(save_download_in(dir.path(), "f", "x"));
  // A taken "99-g" does not matter, since the plain "g" is free and is tried first.
  dir.write("99-g", "");
  EXPECT_TRUE(save_download_in(dir.path(), "g", "x"));
}

TEST(SaveDownload, RefusedNameWritesNothing) {
  TempDir dir;
  // value() works here because a refusal is a successful result with its flag set.
  const Saved s = save_download_in(dir.path(), "CON.txt", "x").value();
  EXPECT_TRUE(s.refused);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(saved_line(s), "이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다.");
}

// Downloads land in the current folder: the test moves there for its length.
class InFolder : public test::ServerTest {
 protected:
  InFolder() : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // The current folder belongs to the whole process, so it is put back for later tests. This body
  // runs before dir_ is destroyed, so the process has left the folder by then.
  ~InFolder() override { std::filesystem::current_path(before_); }
  TempDir dir_;
  std::filesystem::path before_;
};

TEST_F(InFolder, FilesAndViewExports) {
  server.on("GET", "/api/namespaces/7/files/31", bytes_answer("xlsx bytes"));
  server.on("GET", "/api/namespaces/7/exports/view-md/5", bytes_answer("# map"));
  EXPECT_EQ(download_answer_file(c, 7, 31, "r.xlsx").value().path, "r.xlsx");
  // The id -5 selects the export path ending in 5.
  EXPECT_EQ(download_answer_file(c, 7, -5, "지도.md").value().path, "지도.md");
  EXPECT_EQ(read_file(dir_.file("r.xlsx")), "xlsx bytes");
  EXPECT_EQ(read_file(dir_.file("지도.md")), "# map");
  // A refused download is an error and stores nothing.
  server.on("GET", "/api/namespaces/7/files/32", testing_support::error_answer(404, "없음"));
  EXPECT_FALSE(download_answer_file(c, 7, 32, "gone.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("gone.txt")));
}

TEST_F(InFolder, SaveCommandNumbers) {
  server.on("GET", "/api/namespaces/7/files/31", bytes_answer("x"));
  std::ostringstream out;
  ChatState state;
  state.client = std::make_shared<client::Client>(c);
  state.namespace_id = 7;
  state.io.out = &out;
  state.answer_files = {{31, "a.txt"}, {32, "CON"}};
  // With two files, 0 and 3 lie just outside the range on either side; both print a line and still
  // return success.
  for (uint64_t n : {0u, 3u}) ASSERT_TRUE(save_command(state, n));
  ASSERT_TRUE(save_command(state, 1));
  ASSERT_TRUE(save_command(state, 1));
  // The fetch comes before the name check, so even the refused "CON" needs an answer.
  server.on("GET", "/api/namespaces/7/files/32", bytes_answer("x"));
  ASSERT_TRUE(save_command(state, 2));
  EXPECT_EQ(test::take_lines(out),
            (std::vector<std::string>{"그 번호의 파일이 없습니다.", "그 번호의 파일이 없습니다.",
                                      "다운로드했습니다: a.txt", "다운로드했습니다: 2-a.txt",
                                      "이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다."}));
}

}  // namespace
}  // namespace orvo::chat
