/*
 * Checks the status row as text and by span style, over screen states built in memory. local_state
 * gives a local runner in a 40-column folder, and the tests that use it change only what they are
 * about. The row tests call status_line_of at chosen widths, because the width decides which
 * pieces survive; the last test calls the line builders directly. Several widths sit right at a
 * threshold, so a change in the length of a label can move the expected results.
 */
#include "tui/draw/status_line.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "tui/cards/card.h"
#include "tui/runner_test_support.h"
#include "tui/term/width.h"

namespace tui::draw {
namespace {

using remote::json::test_support::parsed;
using term::Span;

Theme colour_theme() {
  // The lookup function stands in for the environment, so the theme does not depend on the
  // terminal the tests run in.
  return detect_theme([](std::string_view name) -> std::optional<std::string> {
    if (name == "COLORTERM") return "truecolor";
    if (name == "LANG") return "ko_KR.UTF-8";
    return std::nullopt;
  });
}

Theme plain_theme() {
  // LostConnectionAndStoppedRunnerStay relies on this theme having no colours.
  return detect_theme([](std::string_view name) -> std::optional<std::string> {
    if (name == "NO_COLOR") return "";
    return std::nullopt;
  });
}

// A 40-column work folder outside any home folder.
const std::string kFolder = "/w/abcdefghijklmnopqrstuvwxyz0123456789A";

// No model, goal or context usage is set, so the row holds few pieces and its width can be counted
// by hand.
TuiState local_state() {
  TuiState s;
  s.theme = colour_theme();
  s.project_name = "P";
  s.namespace_name = "default";
  s.runner = test_runner(kFolder);
  return s;
}

// Matches a span's whole content, not a part of it, and returns null when none matches. The
// pointer leads into the line, so a result kept in a variable needs a named line that outlives it.
const Span* span_with(const term::Line& line, std::string_view text) {
  for (const Span& s : line.spans)
    if (s.content == text) return &s;
  return nullptr;
}

TEST(StatusLine, NoticeReplacesEverything) {
  TuiState s = local_state();
  // The control character checks that the notice is cleaned: it must come out as visible text.
  s.notice = "저장했습니다\x1b";
  s.notice_level = kNoticeError;
  const term::Line line = status_line_of(s, 120);
  EXPECT_EQ(line.text(), " 저장했습니다\\u{001B}");
  EXPECT_EQ(span_with(line, "저장했습니다\\u{001B}")->style, s.theme.warning_style());
  s.notice_level = kNoticeSuccess;
  EXPECT_EQ(span_with(status_line_of(s, 120), "저장했습니다\\u{001B}")->style.fg, s.theme.green);
}

TEST(StatusLine, ProjectPieceByNamespace) {
  struct Case {
    std::optional<std::string> project;
    std::string ns;
    std::string want;
  };
  const Case cases[] = {
      {"앱", "default", " 앱 · 가상 실행 환경"},
      {"앱", "Default", " 앱 / Default · 가상 실행 환경"},
      {std::nullopt, "default", " 프로젝트 선택 필요 · 가상 실행 환경"},
  };
  for (const Case& c : cases) {
    // There is no runner in this state, so the place after the project is the virtual
    // environment's label.
    TuiState s;
    s.theme = colour_theme();
    s.project_name = c.project;
    s.namespace_name = c.ns;
    const term::Line line = status_line_of(s, 150);
    EXPECT_TRUE(line.text().starts_with(c.want)) << line.text();
    // Drops the leading blank and takes the bytes up to the first separator: in the first case
    // find gives 4, which leaves 3 bytes, one Hangul syllable in UTF-8.
    const std::string project_text = c.want.substr(1, c.want.find(" · ") - 1);
    EXPECT_EQ(span_with(line, project_text)->style.fg, s.theme.text);
  }
}

TEST(StatusLine, HintsByState) {
  struct Case {
    const char* name;
    std::function<void(TuiState&)> set;
    size_t width;
    std::string hint;
  };
  // Widths 99 and 100 sit on either side of the point where hint_of adds the Shift+Tab part.
  const Case cases[] = {
      {"idle, narrow", [](TuiState&) {}, 99, "? 도움 "},
      {"idle, wide", [](TuiState&) {}, 100, "? 도움 · Shift+Tab 실행 권한 "},
      {"virtual environment", [](TuiState& s) { s.vm = true; }, 150, "? 도움 "},
      {"overlay", [](TuiState& s) { s.overlay = HelpOverlay{}; }, 150, "Esc 닫기 "},
      {"approval card, focused",
       [](TuiState& s) {
         s.cards.push_back(new_card(false, 1, parsed("{}")));
         // Focus turns the Tab hint around: it now leads to the input box instead of to the card.
         card_gate(s.cards.front()).focused_at = Instant{};
       },
       150, "Tab 입력 칸으로 · Esc 거절 "},
      {"pick card",
       [](TuiState& s) {
         // This kind makes card_is_pick true, so Esc cancels; a question card from an empty object
         // gets the stop hint instead.
         s.cards.push_back(new_card(true, 1, parsed(R"({"kind":"upload_consent"})")));
       },
       150, "Tab 카드로 · Esc 취소 "},
      {"question card", [](TuiState& s) { s.cards.push_back(new_card(true, 1, parsed("{}"))); },
       150, "Tab 카드로 · Esc 중지 "},
      {"turn running",
       [](TuiState& s) { s.turn_stop = std::make_shared<std::atomic<bool>>(false); }, 150,
       "Esc 중지 "},
      {"scrolled up", [](TuiState& s) { s.scroll = 3; }, 150, "↓ 아래 3줄 · PgDn "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TuiState s = local_state();
    // The short folder keeps the row at level 0 with its hint: at 100 columns it needs 51 + 29,
    // while kFolder would need 89 + 29 and lose the hint.
    s.runner = test_runner("/w");
    c.set(s);
    const std::string text = status_line_of(s, c.width).text();
    EXPECT_TRUE(text.ends_with(" " + c.hint)) << text;
    // The full width shows that the hint ends in the last column.
    EXPECT_EQ(term::text_width(text), c.width);
  }
}

TEST(StatusLine, VirtualEnvironmentHidesFolderAndMode) {
  TuiState s = local_state();
  // The runner stays set, so this checks that vm alone hides the folder and the mode.
  s.vm = true;
  const std::string text = status_line_of(s, 150).text();
  EXPECT_TRUE(text.starts_with(" P · 가상 실행 환경 · 사용 가능한 모델 없음")) << text;
  EXPECT_EQ(text.find("/w/"), std::string::npos);
  EXPECT_EQ(text.find("실행 전 승인"), std::string::npos);
}

TEST(StatusLine, FolderShrinksAroundTheMiddleThenGoes) {
  // Level 0: " P · 로컬 {folder} · 실행 전 승인 · 사용 가능한 모델 없음" is 89
  // columns, the hint 29 from 100 columns on and 7 below.
  struct Case {
    size_t width;
    std::string folder;  // "" when it is left out
  };
  // Left side and hint make 118 columns from width 100 on and 96 below it, so the excesses are 118
  // - 113 = 5, 96 - 66 = 30 and 96 - 65 = 31. The folder is ASCII, so substr counts bytes and
  // columns alike.
  const Case cases[] = {
      {120, kFolder},                                                // fits with the hint
      {113, kFolder.substr(0, 17) + "…" + kFolder.substr(40 - 16)},  // excess 5: budget 34
      {66, kFolder.substr(0, 4) + "…" + kFolder.substr(40 - 4)},     // excess 30: budget 9
      {65, ""},                                                      // excess 31: budget 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string text = status_line_of(local_state(), c.width).text();
    if (c.folder.empty()) {
      // The blank before the folder goes together with it.
      EXPECT_TRUE(text.starts_with(" P · 로컬 · 실행 전 승인 · 사용 가능한 모델 없음")) << text;
    } else {
      EXPECT_TRUE(
          text.starts_with(" P · 로컬 " + c.folder + " · 실행 전 승인 · 사용 가능한 모델 없음"))
          << text;
    }
  }
  // One spare column fits the level but leaves out the hint (as in the
  // shortened cases above).
  const std::string spare = status_line_of(local_state(), 119).text();
  // 89 + 29 = 118 is below 119, so level 0 is accepted with the whole folder, but showing the hint
  // would take 120.
  EXPECT_NE(spare.find(kFolder), std::string::npos);
  EXPECT_EQ(spare.find("도움"), std::string::npos) << spare;
}

TEST(StatusLine, DropLevelsInOrder) {
  TuiState s = local_state();
  s.runner = test_runner("/w", "desk", remote::Mode::Auto);
  s.goal = parsed(R"({"status":"complete"})");
  // Exactly 80% used, the lowest share that gets the warning style; the end of the test takes one
  // off to see it muted.
  s.context_usage = ContextUsage{80000, 100000};
  remote::wire::Release r;
  r.version = "1.0.0";
  s.pending_release = r;
  s.model = "m1";
  s.models = {parsed(R"({"id":"m1","label":"Alpha","provider":"p"})")};
  s.user = "kim";
  // Both schemes stand in front, so each loop of strip_scheme has something to erase.
  s.server = "https://http://orvo.example";

  const std::string wide = status_line_of(s, 220).text();
  EXPECT_NE(wide.find(" · kim @ orvo.example"), std::string::npos) << wide;
  const term::Line line = status_line_of(s, 220);
  EXPECT_EQ(span_with(line, "컨텍스트 남음 20% (80K / 100K)")->style, s.theme.warning_style());
  const Span* mode = span_with(line, "전체 자동 실행");
  EXPECT_EQ(mode->style.fg, s.theme.amber);
  EXPECT_TRUE(mode->style.add & term::mod::kBold);
  EXPECT_NE(wide.find("새 버전 1.0.0 · /update"), std::string::npos);

  const std::string narrow = status_line_of(s, 159).text();
  EXPECT_EQ(narrow.find("kim @"), std::string::npos) << "the account needs 160 columns";

  // Narrower and narrower: the folder and the model, then the context and
  // the hint, then the project, goal and badge; place and mode stay.
  struct Step {
    size_t width;
    std::vector<std::string> present, absent;
  };
  // These widths stop at levels 0, 2, 4 and 5. The two-column folder is too short to be shortened,
  // so it is already gone at level 1, and at 130 columns both it and the model are missing.
  const Step steps[] = {
      {159, {"P · ", " /w", "목표 달성", "컨텍스트", "새 버전 1.0.0", "Alpha", "? 도움"}, {}},
      {130, {"P · ", "목표 달성", "컨텍스트", "새 버전", "? 도움"}, {" /w", "Alpha"}},
      {110, {"P · ", "목표 달성", "새 버전"}, {"컨텍스트", "도움"}},
      {64, {" 로컬 · 전체 자동 실행"}, {"P · ", "목표", "새 버전"}},
  };
  for (const Step& step : steps) {
    const std::string text = status_line_of(s, step.width).text();
    for (const std::string& piece : step.present)
      EXPECT_NE(text.find(piece), std::string::npos) << step.width << ": " << text;
    for (const std::string& piece : step.absent)
      EXPECT_EQ(text.find(piece), std::string::npos) << step.width << ": " << text;
  }
  // The blank, the place and the separator take 8 columns, which leaves 4 for the mode: one
  // double-width character, the "…" and a padding blank, since a second such character would not
  // fit beside the "…".
  EXPECT_EQ(status_line_of(s, 12).text(), " 로컬 · 전… ") << "cut at the last column";

  s.context_usage = ContextUsage{79999, 100000};
  EXPECT_EQ(span_with(status_line_of(s, 220), "컨텍스트 남음 21% (79K / 100K)")->style,
            s.theme.muted_style());
}

TEST(StatusLine, LostConnectionAndStoppedRunnerStay) {
  TuiState s = local_state();
  s.theme = plain_theme();
  s.server_unreachable = true;
  // location_label tests only that a reason is present; the reason itself does not appear in the
  // row.
  s.runner_lost = "끊김";
  s.runner = test_runner("/w", "desk", remote::Mode::Allowlist);
  // The leading blank and the 9-column warning fill the 10 columns exactly, so the warning is not
  // cut.
  const term::Line line = status_line_of(s, 10);
  EXPECT_TRUE(line.text().starts_with(" 연결 끊김")) << line.text();
  const term::Line wide = status_line_of(s, 150);
  EXPECT_EQ(span_with(wide, "로컬(끊김)")->style, s.theme.warning_style());
  const Span* mode = span_with(wide, "허용 목록 자동 실행");
  EXPECT_TRUE(mode->style.add & term::mod::kBold);
  EXPECT_FALSE(mode->style.fg) << "no colour without a colour theme";
}

TEST(LineBuilders, CutAndLeftRight) {
  // Three columns are left for the second span: two letters and the "…".
  const term::Line cut = cut_line({Span("12345"), Span("abcdefghij")}, 8);
  EXPECT_EQ(cut.text(), "12345ab…");
  EXPECT_EQ(cut_line({Span("12345"), Span("abc")}, 8).text(), "12345abc");
  EXPECT_EQ(cut_line({Span("12345678"), Span("x")}, 8).text(), "12345678");

  EXPECT_EQ(left_right_line({Span("ab")}, {Span("cd")}, 8).text(), "ab    cd");
  // Six columns are just enough: 2 + 2 and the two blanks.
  EXPECT_EQ(left_right_line({Span("ab")}, {Span("cd")}, 6).text(), "ab  cd");
  EXPECT_EQ(left_right_line({Span("ab")}, {Span("cd")}, 5).text(), "ab") << "right left out";
}

}  // namespace
}  // namespace tui::draw
