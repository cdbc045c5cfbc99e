/*
 * Checks the yes/no question put before an update, feeding typed text through string streams and
 * comparing both the returned answer and the exact text printed. One table covers the answers
 * given on a terminal with and without the input hint; a second test covers the cases where
 * nothing is asked.
 */
#include "update/confirm.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvo::update {
namespace {

const std::string kHint = "한글 입력 상태에서는 예는 1, 아니오는 2를 입력하십시오.\n";
const std::string kQuestion = "새 버전(1.2)으로 업데이트하시겠습니까? [y/N]: ";

TEST(ConfirmUpdate, AnswersOnATerminal) {
  struct Case {
    const char* typed;
    bool ime_hint;
    bool yes;
  };
  // "1" counts as yes only when the hint that explains it was shown, so "1\n" stands here with
  // both outcomes. An empty line and the end of input both mean no.
  const Case cases[] = {
      {"y\n", true, true},   {"Y\n", false, true},  {"YES\n", true, true}, {"Yes  \n", true, true},
      {"예\n", false, true}, {"ㅛ\n", false, true}, {"ye\n", true, false}, {"\n", true, false},
      {"", true, false},     {"1\n", true, true},   {"1\n", false, false}, {"2\n", true, false},
      {"n\n", true, false},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.typed);
    std::ostringstream out;
    auto answer = confirm_update_on("1.2", false, {in, out, true, c.ime_hint});
    ASSERT_TRUE(answer.has_value()) << c.typed;
    EXPECT_EQ(*answer, c.yes) << c.typed << " hint " << c.ime_hint;
    EXPECT_EQ(out.str(), (c.ime_hint ? kHint : "") + kQuestion);
  }
}

TEST(ConfirmUpdate, SkippedOrNoTerminalIsYesWithoutAsking) {
  for (const auto& [skip, interactive] : {std::pair{true, true}, std::pair{false, false}}) {
    // A "n" waits in the input, so a yes shows that it was not consulted.
    std::istringstream in("n\n");
    std::ostringstream out;
    auto answer = confirm_update_on("1.2", skip, {in, out, interactive, true});
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace orvo::update
