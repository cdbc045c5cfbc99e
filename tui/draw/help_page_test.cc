/*
 * Checks the help page at its three stages: the plain rows, the lines laid out for a width, and
 * the page in a drawn frame. The row numbers follow from the tables of commands and keys, so
 * adding an entry to either moves them.
 */
#include "tui/draw/help_page.h"

#include <gtest/gtest.h>

#include "tui/draw/test_frame.h"

namespace tui::draw {
namespace {

using namespace tui::draw::testing;

TEST(HelpPage, RowsWithAndWithoutFolderCommands) {
  TuiState s = base_state();
  std::vector<HelpRow> rows = help_rows(s);
  // One heading and 23 commands fill rows 0 to 23, then come a blank, the key heading and 11 keys:
  // 24 + 2 + 11 = 37.
  ASSERT_EQ(rows.size(), 37u);
  EXPECT_EQ(rows[0], (HelpRow{"명령", ""}));
  EXPECT_EQ(rows[1], (HelpRow{"/new", "새 대화"}));
  EXPECT_EQ(rows[23], (HelpRow{"/open", "대화 열기(번호)"}));
  EXPECT_EQ(rows[24], (HelpRow{"", ""}));
  EXPECT_EQ(rows[25], (HelpRow{"키", ""}));
  EXPECT_EQ(rows[36], (HelpRow{"?", "이 도움(빈 입력 칸에서)"}));

  s.skills = {{"deploy", "", "[env]", "team", false}, {"review", "", "[env]", "team", true}};
  rows = help_rows(s);
  // Two folder commands add four rows: a blank, their heading and one row each.
  ASSERT_EQ(rows.size(), 41u);
  EXPECT_EQ(rows[25], (HelpRow{"저장소 명령", ""}));
  EXPECT_EQ(rows[26], (HelpRow{"/deploy", "저장소 명령 · [env] (team)"}));
  EXPECT_EQ(rows[27], (HelpRow{"/review", "저장소 스킬 · [env] (team)"}));
  EXPECT_EQ(rows[29], (HelpRow{"키", ""}));

  // A description of its own replaces the fallback text, and without a hint the " · " part is left
  // out.
  s.skills = {{"lint", "검사만 합니다", "", ".claude", false}};
  EXPECT_EQ(help_rows(s)[26], (HelpRow{"/lint", "검사만 합니다 (.claude)"}));
}

TEST(HelpPage, KeysInTwentyColumns) {
  TuiState s = base_state();
  s.skills = {{"a-very-long-command-name", "길다", "", "x", false}};
  const std::vector<term::Line> lines = help_page_lines(s, 80);
  std::vector<std::string> texts;
  for (const term::Line& l : lines) texts.push_back(l.text());
  // size() counts bytes and "─" takes three, so 80 columns are 240 bytes.
  EXPECT_EQ(texts[1].size(), std::string_view("─").size() * 80);
  // The 25 columns of the name are cut to 19 and "…", which fills the field, so no blank is left
  // before the description.
  EXPECT_NE(std::ranges::find(texts, "   /a-very-long-comman…길다 (x)"), texts.end());
  EXPECT_NE(
      std::ranges::find(texts, "   Alt+Enter, Ctrl+J   줄바꿈 (Shift+Enter 는 되는 터미널에서만)"),
      texts.end());
  EXPECT_NE(std::ranges::find(texts, " 저장소 명령"), texts.end());
}

// Of ten rows one is the status row and two are the title and the rule, so row 8 shows help_rows
// entry 6.
TEST(HelpPage, TenRowWindowShowsTheFirstSevenRows) {
  TuiState s = base_state();
  s.overlay = HelpOverlay{};
  const Drawn d = draw(s, 80, 10);
  const std::vector<std::string> rows = d.rows();
  EXPECT_TRUE(rows[0].starts_with(" 명령과 단축키"));
  EXPECT_TRUE(rows[0].ends_with("아무 키나 누르면 닫습니다"));
  EXPECT_EQ(rows[2], " 명령");
  EXPECT_TRUE(rows[8].starts_with("   /goal")) << rows[8];
  EXPECT_EQ(d.cursor, std::nullopt);
}

TEST(HelpPage, FolderCommandTextsAreCleaned) {
  TuiState s = base_state();
  s.skills = {{"x\x1b[2J", "설명\x1b]0;t\x07", "\u202e[a]", "src\r", false}};
  for (const term::Line& l : help_page_lines(s, 120))
    for (const char c : l.text()) EXPECT_FALSE(c == '\x1b' || c == '\x07' || c == '\r');
}

}  // namespace
}  // namespace tui::draw
