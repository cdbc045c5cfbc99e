/*
 * Checks input_box by drawing into an off-screen buffer and comparing rows of text and the cursor.
 * Each test starts from base(), a state with a project and an empty input, changes what the case
 * is about and calls draw. Row 0 is the upper rule, so the input starts at row 1 and, with one
 * input row, the candidates start at row 3. Several sizes sit right at the point where a text or
 * the footer stops fitting.
 */
#include "tui/draw/input_box.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "tui/cards/card.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"
#include "tui/term/width.h"

namespace tui::draw {
namespace {

using remote::json::test_support::parsed;

struct Drawn {
  std::vector<std::string> rows;
  std::optional<term::Position> cursor;
  term::Buffer buf;
};

Drawn draw(const TuiState& state, uint16_t width, uint16_t height) {
  Drawn d;
  d.buf = term::Buffer({0, 0, width, height});
  d.cursor = input_box(d.buf, state, {0, 0, width, height});
  d.rows = d.buf.rows();
  // Trailing blanks go, so expected rows need no padding; an empty prompt without a hint reads "
  // ›".
  for (std::string& row : d.rows) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
  }
  return d;
}

// The project matters: without namespace_id an empty prompt would show the hint to select one.
TuiState base() {
  TuiState s;
  s.theme = detect_theme([](std::string_view name) -> std::optional<std::string> {
    if (name == "LANG") return "C.UTF-8";
    return std::nullopt;
  });
  s.namespace_id = 1;
  s.project_name = "앱";
  return s;
}

void wait_card(TuiState& s, bool focused) {
  s.cards.push_back(new_card(true, 1, parsed("{}")));
  if (focused) card_gate(s.cards.front()).focused_at = Instant{};
}

std::string rule(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "─";
  return out;
}

TEST(InputBox, RowsScrollToTheCursor) {
  TuiState s = base();
  // Seven rows against a limit of six, so the window starts at row index 1.
  input::set_text(s.input, "1\n2\n3\n4\n5\n6\n7");
  Drawn d = draw(s, 40, 8);
  EXPECT_EQ(std::vector<std::string>(d.rows.begin() + 1, d.rows.begin() + 7),
            (std::vector<std::string>{"   2", "   3", "   4", "   5", "   6", "   7"}))
      << "no row carries the mark once the first is scrolled out";
  EXPECT_EQ(d.rows[0], rule(40));
  EXPECT_EQ(d.rows[7], rule(40));
  EXPECT_EQ(d.cursor, (term::Position{4, 6}));

  // The limit drops to two rows: the window starts at index 5 and the cursor's y is 1 + 6 - 5 = 2.
  wait_card(s, false);
  d = draw(s, 40, 8);
  EXPECT_EQ(d.rows[1], "   6");
  EXPECT_EQ(d.rows[2], "   7");
  EXPECT_EQ(d.rows[3], rule(40));
  EXPECT_EQ(d.cursor, (term::Position{4, 2})) << "a waiting card without focus keeps the cursor";

  input::set_text(s.input, "하나");
  s.input.cursor = 0;
  d = draw(s, 40, 8);
  EXPECT_EQ(d.rows[1], " › 하나");
  EXPECT_EQ(d.cursor, (term::Position{3, 1}));
}

TEST(InputBox, WaitingCardLines) {
  struct Case {
    bool focused;
    uint16_t width;
    std::string line;
  };
  // The long texts take 48 and 69 columns and the mark 3, so 51 and 72 are the smallest widths
  // that hold them; one column less gives the short text.
  const Case cases[] = {
      {true, 51, " › 초점이 위 카드에 있습니다 · Tab 으로 입력 칸으로"},
      {true, 50, " › Tab 으로 입력 칸으로"},
      {false, 72, " › 위 카드가 응답을 기다립니다 · Tab 으로 이동(Enter 로 보내지 않습니다)"},
      {false, 71, " › Tab 으로 카드 이동 · Enter 로 보내지 않습니다"},
  };
  for (const Case& c : cases) {
    TuiState s = base();
    wait_card(s, c.focused);
    Drawn d = draw(s, c.width, 5);
    EXPECT_EQ(d.rows[1], c.line);
    EXPECT_EQ(d.cursor.has_value(), !c.focused);
  }
  TuiState s = base();
  wait_card(s, false);
  input::insert(s.input, U'a');
  EXPECT_EQ(draw(s, 80, 5).rows[1], " › a") << "the waiting line is for an empty input only";
}

TEST(InputBox, FocusedCardShowsTheTypedTextFitted) {
  TuiState s = base();
  wait_card(s, true);
  // 20 + 1 + 19 columns; at width 50 there are 22 for the text: the 20 x, the blank and the
  // ellipsis.
  input::set_text(s.input, std::string(20, 'x') + "\n" + std::string(19, 'y'));
  Drawn d = draw(s, 50, 5);
  EXPECT_EQ(d.rows[1], " › " + std::string(20, 'x') + " … · Tab 으로 입력 칸으로")
      << "the 40 columns fitted to 22, line feeds as blanks";
  // 30 - 28 is raised to 8. Mark, text and suffix then need 3 + 8 + 23 = 34 columns, so the last 4
  // are lost.
  d = draw(s, 30, 5);
  EXPECT_EQ(d.rows[1], " › xxxxxxx… · Tab 으로 입력 칸") << "8 columns, then cut by the box";
  EXPECT_FALSE(d.cursor);
}

TEST(InputBox, Placeholders) {
  struct Case {
    const char* name;
    std::function<void(TuiState&)> set;
    std::string line;
  };
  // Gives a setter that appends one turn with this state and answer, making it the last turn, the
  // one the hint depends on.
  const auto turn = [](const char* state, const char* answer) {
    return [=](TuiState& s) {
      TurnEntry t;
      t.state = state;
      t.answer = parsed(answer);
      s.transcript.emplace_back(std::move(t));
    };
  };
  // Two blanks follow the mark: its own and the one text_lines puts before a hint.
  const std::string resume =
      " ›  그대로 이어 가려면 /continue · 고쳐 말하거나 범위를 좁혀 보내도 여기까지 한 작업을 "
      "이어받습니다";
  // A reason or an interruption gives the /continue hint; a stop with only a step count gives the
  // other one.
  const Case cases[] = {
      {"no project", [](TuiState& s) { s.namespace_id.reset(); },
       " ›  프로젝트를 선택하면 시작합니다"},
      {"turn running", [](TuiState& s) { s.turn_stop = std::make_shared<std::atomic<bool>>(); },
       " ›  보내면 대기했다가 지금 답이 끝나면 바로 시작합니다"},
      {"time limit", turn("cancelled", R"({"stopped":{"reason":"time_limit","steps":3}})"), resume},
      {"cut off", turn("failed", R"({"stopped":{"interrupted":true}})"), resume},
      {"stopped by the user", turn("cancelled", R"({"stopped":{"steps":4}})"),
       " ›  다른 지시를 입력하면 진행된 작업을 이어서 계속합니다"},
      {"finished", turn("done", "{}"), " ›"},
      {"nothing yet", [](TuiState&) {}, " ›"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TuiState s = base();
    c.set(s);
    EXPECT_EQ(draw(s, 120, 5).rows[1], c.line);
  }
}

TEST(InputBox, CompletionListFitsTheRowsLeft) {
  TuiState s = base();
  input::set_text(s.input, "/");
  Drawn d = draw(s, 80, 3 + 3);  // three rows under the box
  EXPECT_TRUE(d.rows[3].starts_with(" › /new")) << d.rows[3];
  EXPECT_TRUE(d.rows[4].starts_with("   /continue")) << d.rows[4];
  EXPECT_TRUE(d.rows[5].starts_with("   화살표 선택 · Tab 채우기")) << d.rows[5];
  EXPECT_TRUE(d.rows[5].ends_with("/help 전체"));

  // With a single row left, one candidate is still drawn and the footer falls outside the
  // rectangle.
  d = draw(s, 80, 3 + 1);
  EXPECT_TRUE(d.rows[3].starts_with(" › /new")) << "the footer is cut off";

  // Two candidates fit above the footer, so the window starts at index 4.
  s.completion_sel = 5;
  d = draw(s, 80, 3 + 3);
  EXPECT_TRUE(d.rows[3].starts_with("   /redo")) << d.rows[3];
  EXPECT_TRUE(d.rows[4].starts_with(" › /goal")) << "the selection is the last row shown";
  EXPECT_FALSE(d.cursor == std::nullopt);
}

TEST(InputBox, CompletionValuesAndNames) {
  TuiState s = base();
  s.runner = test_runner("/w", "desk", remote::Mode::Allowlist);
  // A theme with colour is needed for the check of the red name at the end.
  s.theme = detect_theme([](std::string_view name) -> std::optional<std::string> {
    if (name == "COLORTERM") return "truecolor";
    return std::nullopt;
  });
  // The candidate's row under the box; "/mode" comes after "/model".
  const auto row_of = [&](const std::string& typed, size_t index = 0) {
    input::set_text(s.input, typed);
    return draw(s, 90, 6).rows[3 + index];
  };
  EXPECT_TRUE(row_of("/mode", 1).ends_with("허용 목록 자동 실행")) << row_of("/mode", 1);
  EXPECT_TRUE(row_of("/here").ends_with("지금"));
  // While the runner is in use, /vm has no value, so its row ends with the description.
  EXPECT_TRUE(row_of("/vm").ends_with("서버 내 가상 실행 환경에서 작업"));
  EXPECT_TRUE(row_of("/project").ends_with("앱"));
  EXPECT_TRUE(row_of("/model").ends_with("사용 가능한 모델 없음"));
  EXPECT_TRUE(row_of("/files").ends_with("생성한 파일 다운로드")) << "no value without files";

  TurnEntry t;
  t.state = "done";
  // One listed file and one view block count as two generated files.
  t.answer = parsed(R"({"files":[{"id":3,"name":"a.csv","size":10}],
                        "blocks":[{"type":"view","handover":5,"view_id":2}]})");
  s.transcript.emplace_back(std::move(t));
  EXPECT_TRUE(row_of("/files").ends_with("생성한 파일 2개"));

  s.vm = true;
  EXPECT_TRUE(row_of("/mode", 1).ends_with("실행 권한(확인 없이 바로)")) << "no mode in the VM";
  EXPECT_TRUE(row_of("/vm").ends_with("지금"));

  // With the slash the name takes 40 columns; the name column is capped at 28, so 27 stay before
  // the ellipsis and the description follows at once.
  s.skills = {orvo::skills::DotEntry{std::string(39, 'z'), "긴 이름", "", ".orvo", true}};
  input::set_text(s.input, "/z");
  Drawn d = draw(s, 120, 5);
  EXPECT_TRUE(d.rows[3].starts_with(" › /" + std::string(26, 'z') + "…긴 이름")) << d.rows[3];
  // Column 3 holds the slash; column 4 is the first z, inside the name.
  const term::Cell& name = d.buf.at(4, 3);
  EXPECT_EQ(name.fg, s.theme.red) << "the selected row in the key colour and bold";
  EXPECT_TRUE(name.modifiers & term::mod::kBold);
}

TEST(InputBox, NoCursorUnderAnOverlay) {
  TuiState s = base();
  s.overlay = HelpOverlay{};
  EXPECT_FALSE(draw(s, 40, 5).cursor);
  s.overlay = Picker{};
  EXPECT_FALSE(draw(s, 40, 5).cursor);
  // The default value has index 0, which input_box reads as no overlay.
  s.overlay = {};
  EXPECT_EQ(draw(s, 40, 5).cursor, (term::Position{3, 1}));
}

}  // namespace
}  // namespace tui::draw
