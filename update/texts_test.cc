/*
 * Pins the exact wording of the update texts, so a changed sentence in texts.cc has to be changed
 * here as well. The change lists come from a helper that numbers its entries.
 */
#include "update/texts.h"

#include <gtest/gtest.h>

namespace remote::update {
namespace {

// The entries read "c0", "c1" and so on, so that a test can tell which ones were shown and in what
// order.
wire::Release with_changes(size_t count, std::string kind = "fix") {
  wire::Release r;
  r.version = "1.0.0";
  for (size_t i = 0; i < count; ++i) r.changes.push_back({kind, "c" + std::to_string(i)});
  return r;
}

TEST(UpdateTexts, ChangeLinesShowEightAndCountTheRest) {
  const auto nine = change_lines(with_changes(9));
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(nine[0], "고침: c0");
  EXPECT_EQ(nine[7], "고침: c7");
  EXPECT_EQ(nine[8], "그 밖 1개 더");
  // Exactly eight changes fill the list without a line for the rest.
  EXPECT_EQ(change_lines(with_changes(8)).size(), 8u);
  EXPECT_EQ(change_lines(with_changes(0)), std::vector<std::string>{"서버에 변경 내역이 없습니다"});
  EXPECT_EQ(change_lines(with_changes(1, "feat"))[0], "새 기능: c0");
  EXPECT_EQ(change_lines(with_changes(1, "Feat"))[0], "바뀐 점: c0");
  EXPECT_EQ(change_lines(with_changes(1, ""))[0], "바뀐 점: c0");
}

TEST(UpdateTexts, NoFileYet) {
  EXPECT_EQ(no_asset_yet_text(" 0.9.9 "),
            "서버에 새 버전(0.9.9)이 올라와 있지만 이 컴퓨터용 파일은 아직 없습니다. 이 컴퓨터용 "
            "파일이 올라온 뒤에 다시 확인하십시오.");
  // A version of blanks and a missing one must not end up as empty brackets in the sentence.
  for (const std::optional<std::string>& v :
       {std::optional<std::string>(" \t"), std::optional<std::string>()})
    EXPECT_EQ(no_asset_yet_text(v), "서버의 다운로드 목록에 이 컴퓨터용 파일이 없습니다.");
}

TEST(UpdateTexts, OutcomeLines) {
  EXPECT_EQ(update_failed_text("끊김"), "업데이트하지 못했습니다: 끊김 지금 버전을 그대로 씁니다.");
  EXPECT_EQ(swapped_next_run_text("1.2"),
            "새 버전(1.2)으로 바꿨습니다. 다음에 orvo 를 실행하면 새 버전으로 뜹니다.");
  EXPECT_EQ(confirm_question("1.2"), "새 버전(1.2)으로 업데이트하시겠습니까? [y/N]: ");
  EXPECT_EQ(folder_not_writable_text("/opt/orvo", "https://s", true),
            "설치 폴더(/opt/orvo)에 쓸 수 없어 바꾸지 못했습니다. 서버의 다운로드 "
            "페이지(https://s/site/download)에서 다시 설치하십시오.");
  // With the page off, the server appears twice, once in the command for each kind of computer.
  EXPECT_EQ(folder_not_writable_text("/opt/orvo", "https://s", false),
            "설치 폴더(/opt/orvo)에 쓸 수 없어 바꾸지 못했습니다. 설치 스크립트로 다시 "
            "설치하십시오(macOS·Linux: curl -fsSL https://s/install.sh | sh, Windows: irm "
            "https://s/install.ps1 | iex).");
}

}  // namespace
}  // namespace remote::update
