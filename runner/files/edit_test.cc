#include "runner/files/edit.h"

#include <gtest/gtest.h>

#include "base/sha256.h"
#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

namespace wire = remote::wire;

wire::Reply edit(const TestFolder& f, const std::string& path, std::string old_text,
                 std::string new_text, bool all = false,
                 std::optional<std::string> sha = std::nullopt) {
  return edit_file(f.paths, {path, std::move(old_text), std::move(new_text), all, std::move(sha)});
}

TEST(EditFile, SavesThroughTheLadderKeepingTheFilesForm) {
  TestFolder f;
  struct Case {
    const char* name;
    std::string old_bytes, old_text, new_text, want;
    std::string_view how;
  } cases[] = {
      // LF in old finds CRLF lines; the new lines get CRLF.
      {"crlf.txt", "a\r\nb\r\nc\r\n", "b\n", "B\nB2\n", "a\r\nB\r\nB2\r\nc\r\n", "정확히 맞춤"},
      {"quotes.txt", "say(“hi”)\n", "say(\"hi\")", "say(\"bye\")", "say(\"bye\")\n",
       "따옴표·대시·공백 모양을 무시하고 맞춤"},
      {"blanks.txt", "x  \r\ny \r\nz\r\n", "x\ny\n", "X\nY\n", "X\r\nY\r\nz\r\n",
       "줄 끝 공백을 무시하고 맞춤"},
      {"indent.txt", "f {\n    a();\n    b();\n}\n", "a();\nb();", "c();\n    d();",
       "f {\n    c();\n    d();\n}\n", "들여쓰기 차이를 무시하고 맞춤"},
      // "한글" becomes "국어", saved in EUC-KR.
      {"euc.txt", "\xc7\xd1\xb1\xdb = 1\r\n", "한글", "국어", "\xb1\xb9\xbe\xee = 1\r\n",
       "정확히 맞춤"},
      // An edit of the line ends alone leaves the ends it asked for, even
      // when the whole file is CRLF before it.
      {"ends.txt", "a\r\nb\r\n", "a\r\nb\r\n", "a\nb\n", "a\nb\n", "줄 끝만 바꿈"},
  };
  for (const Case& c : cases) {
    f.write(c.name, c.old_bytes);
    const wire::Reply r = edit(f, c.name, c.old_text, c.new_text);
    const auto* w = std::get_if<wire::reply::Wrote>(&r);
    ASSERT_NE(w, nullptr) << c.name << ": " << err_of(r).message;
    EXPECT_EQ(testing_support::read_file(f.dir.file(c.name)), c.want) << c.name;
    EXPECT_EQ(w->how, c.how) << c.name;
    EXPECT_EQ(w->count, 1u) << c.name;
    EXPECT_FALSE(w->created) << c.name;
    EXPECT_EQ(w->before, std::nullopt) << c.name;
    EXPECT_EQ(w->sha256, orvo::util::sha256_hex(c.want)) << c.name;
  }
}

TEST(EditFile, ReplacesEveryPlaceWhenAsked) {
  TestFolder f;
  f.write("twice", "x = 1\nx = 1\n");
  EXPECT_EQ(err_of(edit(f, "twice", "x = 1", "x = 2")).message,
            "old_string 이 2곳에 맞습니다. 한 곳이어야 합니다. 앞뒤 줄을 더 넣어 한 곳만 맞게 "
            "하거나, 모두 바꾸려면 replace_all=true 로 부르세요");
  const auto w = std::get<wire::reply::Wrote>(edit(f, "twice", "x = 1", "x = 2", true));
  EXPECT_EQ(w.count, 2u);
  EXPECT_EQ(testing_support::read_file(f.dir.file("twice")), "x = 2\nx = 2\n");
}

TEST(EditFile, RefusalsLeaveTheFile) {
  TestFolder f;
  const std::string text = "key\ntoken AKIAIOSFODNN7EXAMPLE\nend\n";
  f.write("a.txt", text);
  f.write("euc.txt", "\xc7\xd1\xb1\xdb\n");
  f.write("big", std::string(kEditedFileLimit + 1, 'a'));
  f.write("bytes.bin", "caf\xe9");
  const std::string sha = orvo::util::sha256_hex(text);
  std::string upper = sha;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  constexpr std::string_view kStale =
      "마지막으로 읽거나 쓴 뒤 파일이 바뀌었습니다. read_file 로 다시 읽은 뒤 고치세요";
  struct Case {
    wire::Reply reply;
    wire::ErrCode code;
    std::string message;
  } cases[] = {
      {edit(f, "missing", "a", "b"), wire::ErrCode::NotFound,
       "없는 파일입니다. 새 파일은 write_file 로 씁니다"},
      {edit(f, "big", "a", "b"), wire::ErrCode::Other, "파일이 너무 큽니다(4MB 상한)"},
      {edit(f, "a.txt", "key", "KEY", false, sha + "0"), wire::ErrCode::Refused,
       std::string(kStale)},
      {edit(f, "a.txt", "key", "KEY", false, upper), wire::ErrCode::Refused, std::string(kStale)},
      {edit(f, "bytes.bin", "caf", "x"), wire::ErrCode::Other,
       "글자 코드가 UTF-8·EUC-KR 이 아니라 고치지 않았습니다"},
      {edit(f, "euc.txt", "한글", "한글 😀"), wire::ErrCode::Other,
       "이 파일은 EUC-KR 인데 EUC-KR 에 없는 글자가 있어 저장하지 않았습니다. 그 글자를 빼고 다시 "
       "쓰세요"},
      // The hint quotes file lines, masked like every text from a file.
      {edit(f, "a.txt", "key\ntoken X\nend", "k"), wire::ErrCode::Other,
       "old_string 을 파일에서 찾지 못했습니다. 공백과 들여쓰기까지 그대로 맞아야 합니다\n\n"
       "파일에서 가장 가까운 줄:\n    1\tkey\n    2\ttoken [MASKED:aws_key]\n    3\tend"},
  };
  for (const Case& c : cases) {
    const auto e = err_of(c.reply);
    EXPECT_EQ(e.code, c.code) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
  EXPECT_EQ(testing_support::read_file(f.dir.file("a.txt")), text);
  EXPECT_EQ(testing_support::read_file(f.dir.file("euc.txt")), "\xc7\xd1\xb1\xdb\n");
  // The current digest lets the edit through.
  EXPECT_TRUE(
      std::holds_alternative<wire::reply::Wrote>(edit(f, "a.txt", "key", "KEY", false, sha)));
}

}  // namespace
}  // namespace orvo::files
