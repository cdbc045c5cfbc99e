/*
 * Draws the start screen into buffers of chosen sizes and compares rows, found texts and styles.
 * Most cases start from local(), whose three information rows make the wide box five rows high,
 * ending on row 6; the expected positions and the room for the lower part rest on that. draw_start
 * does the drawing, and shows looks for a text anywhere on the screen.
 */
#include "tui/draw/start_screen.h"

#include <ctime>

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "os/test_env.h"
#include "tui/draw/test_frame.h"
#include "tui/runner_test_support.h"

namespace tui::draw {
namespace {

using namespace tui::draw::testing;
using remote::json::test_support::parsed;

// The cursor stays empty, because start_screen returns none.
Drawn draw_start(const TuiState& s, uint16_t w, uint16_t h, bool without_info = false) {
  Drawn d{term::Buffer({0, 0, w, h}), std::nullopt};
  start_screen(d.buf, s, d.buf.area(), without_info);
  return d;
}

bool shows(const Drawn& d, std::string_view text) {
  return d.text().find(text) != std::string::npos;
}

// Sets no knowledge counts, so the rows are place, mode and model. Another default row here would
// shift the row numbers and heights used below.
TuiState local(remote::Mode mode = remote::Mode::Ask) {
  TuiState s = base_state();
  s.runner = test_runner("/srv/pay", "desk", mode);
  s.model = "qwen-coder";
  return s;
}

TEST(StartScreen, NarrowLinesOrWideBox) {
  const TuiState s = local();
  // 63 and 64 columns are the two sides of the switch from plain lines to the box.
  Drawn d = draw_start(s, 63, 20);
  EXPECT_EQ(d.row(2), " 결제 서비스");
  EXPECT_EQ(d.row(3), "  작업 환경   로컬 · /srv/pay");
  EXPECT_EQ(d.row(4), "  실행 권한   실행 전 승인");
  EXPECT_EQ(d.row(5), "  모델        Qwen Coder");

  d = draw_start(s, 64, 20);
  EXPECT_EQ(
      d.row(2), " ┌ 결제 서비스 " + [] {
        std::string r;
        // The box is 62 columns wide: two corners, 13 for the title with its blanks, and 47
        // dashes.
        for (int i = 0; i < 47; ++i) r += "─";
        return r;
      }() + "┐");
  EXPECT_EQ(d.row(3), " │ 작업 환경   로컬 · /srv/pay" + std::string(32, ' ') + "│");
  EXPECT_TRUE(d.row(6).starts_with(" └──")) << d.row(6);
}

TEST(StartScreen, InformationRows) {
  struct Case {
    const char* name;
    std::function<void(TuiState&)> change;
    std::vector<std::string> shown, hidden;
  };
  // Each case changes a fresh local() state. A blank at the end of an expected text checks that
  // the row stops there, as with Allowlist, which must not carry the warning. For Auto only the
  // sentence's beginning is sought, since the whole value is wider than the row and wraps.
  const Case cases[] = {
      {"no project", [](TuiState& s) { s.project_name.reset(); }, {"┌ 프로젝트 선택 필요 "}, {}},
      {"virtual environment",
       [](TuiState& s) { s.vm = true; },
       {"작업 환경   서버 내 가상 실행 환경(격리, 인터넷 없음)"},
       {"실행 권한"}},
      {"no runner",
       [](TuiState& s) { s.runner.reset(); },
       {"작업 환경   서버 내 가상 실행 환경(격리, 인터넷 없음)"},
       {"실행 권한"}},
      {"no model", [](TuiState& s) { s.model.reset(); }, {"모델        사용 가능한 모델 없음"}, {}},
      {"auto",
       [](TuiState& s) { *s.runner->state->mode.lock() = remote::Mode::Auto; },
       {"실행 권한   전체 자동 실행 · 서버가 잘못 동작하거나 침해되면"},
       {}},
      {"allowlist",
       [](TuiState& s) { *s.runner->state->mode.lock() = remote::Mode::Allowlist; },
       {"실행 권한   허용 목록 자동 실행 "},
       {"서버가 잘못"}},
      {"knowledge in one row",
       [](TuiState& s) { s.namespace_counts = parsed(R"({"docs": {"files": 3}})"); },
       {"지식 베이스 문서 3개 · 코드 분석 결과 없음 "},
       {"마지막 분석"}},
      {"no knowledge status", [](TuiState&) {}, {}, {"지식 베이스"}},
  };
  for (const Case& c : cases) {
    TuiState s = local();
    c.change(s);
    const Drawn d = draw_start(s, 100, 30);
    for (const std::string& t : c.shown)
      EXPECT_TRUE(shows(d, t)) << c.name << ": " << t << "\n" << d.text();
    for (const std::string& t : c.hidden) EXPECT_FALSE(shows(d, t)) << c.name << ": " << t;
  }
}

TEST(StartScreen, WarningStyles) {
  TuiState s = local(remote::Mode::Auto);
  s.runner_lost = "끊김";
  const Drawn d = draw_start(s, 100, 30);
  // Looks the row up by its text, because a wrapped warning moves the rows below it. Both returns
  // are uint16_t, as the lambda's deduced return type requires.
  const auto row_of = [&](std::string_view text) {
    const std::vector<std::string> rows = d.rows();
    for (size_t y = 0; y < rows.size(); ++y)
      if (rows[y].find(text) != std::string::npos) return static_cast<uint16_t>(y);
    ADD_FAILURE() << text;
    return uint16_t{0};
  };
  // Labels start in column 3 and values in column 15, so column 16 lies in the value's first
  // double-width character.
  EXPECT_EQ(style_at(d, s.theme, 16, row_of("로컬(끊김)")), "amber");
  EXPECT_EQ(style_at(d, s.theme, 16, row_of("전체 자동 실행")), "amber");
  EXPECT_EQ(style_at(d, s.theme, 3, row_of("실행 권한")), "muted");
}

TEST(StartScreen, LowerPartByRoom) {
  // The time "x" cannot be parsed as a date and is expected back unchanged, which gives listed
  // rows a fixed ending to count by.
  const remote::json::Value five = parsed(R"([
      {"title": "하나", "last_state": "done", "updated_at": "x"},
      {"title": "둘", "last_state": "paused", "updated_at": "x"},
      {"title": "셋", "updated_at": "x"},
      {"title": "넷", "last_state": "running", "updated_at": "x"},
      {"title": "다섯", "last_state": "failed", "updated_at": "x"},
      {"title": "여섯", "last_state": "failed", "updated_at": "x"}])");
  struct Case {
    const char* name;
    size_t conversations;
    uint16_t h;
    bool samples;
    size_t listed;
  };
  // The box of three rows ends on row 6: the lower part has h - 7 rows.
  const Case cases[] = {
      {"both blocks", 2, 40, true, 2},
      {"five at 30 rows", 6, 30, true, 5},
      {"three below 30 rows", 6, 29, true, 3},
      {"room for the list only", 2, 15, false, 2},  // 8 rows < 2 + 7
      {"list cut at the bottom", 3, 10, false, 1},  // 3 rows
      {"nothing under 3 rows", 3, 9, false, 0},
      {"samples without conversations", 0, 12, true, 0},
      {"no room for samples", 0, 11, false, 0},
  };
  for (const Case& c : cases) {
    TuiState s = local();
    for (size_t i = 0; i < c.conversations; ++i)
      s.folder_conversations.push_back(five.as_array()[i]);
    const Drawn d = draw_start(s, 80, c.h);
    EXPECT_EQ(shows(d, "요청 예시"), c.samples) << c.name << "\n" << d.text();
    EXPECT_EQ(shows(d, "최근 대화"), c.listed > 0) << c.name;
    size_t listed = 0;
    // Box rows start with a blank and a border, and sample rows lack the " · x" ending, so only
    // conversation rows are counted.
    for (const std::string& r : d.rows())
      if (r.starts_with("   ") && r.ends_with(" · x")) ++listed;
    EXPECT_EQ(listed, c.listed) << c.name;
  }
}

TEST(StartScreen, RecentConversationLines) {
  TuiState s = local();
  s.folder_conversations = parsed(R"([
      {"title": "짧은 제목", "last_state": "paused", "updated_at": "2026-12-14T09:10:00Z"},
      {"title": "아주 아주 아주 아주 아주 아주 아주 아주 긴 제목입니다", "last_state": "done",
       "updated_at": "2026-12-14T09:10:00Z"},
      {"title": "상태 없음", "updated_at": "2026-12-14T09:10:00Z"}])")
                               .as_array();
  // The times are shown in local time, so the zone is set to UTC and tzset makes the C library
  // read it. The expected 09:10 then equals the hour in the data.
  orvo::os::test_support::ScopedEnv zone(orvo::os::test_support::ScopedEnv::Values{{"TZ", "UTC"}});
  tzset();
  const Drawn d = draw_start(s, 60, 40);
  tzset();
  const std::vector<std::string> rows = d.rows();
  const auto it =
      std::ranges::find(rows, " 최근 대화" + std::string(27, ' ') + "/open 번호 · /sessions");
  ASSERT_NE(it, rows.end()) << d.text();
  // Titles fitted to 60 - (meta + 9) columns, so the times line up.
  EXPECT_EQ(*(it + 1), "   1  짧은 제목" + std::string(24, ' ') + "  기타 · 12-14 09:10");
  // Six times "아주 ", one more "아" and the ellipsis fill the 33 columns exactly.
  EXPECT_EQ(*(it + 2), "   2  아주 아주 아주 아주 아주 아주 아…  완료 · 12-14 09:10");
  // Without a state the meta text is 4 columns narrower, so the title gets 37 columns and the time
  // still ends in the same place.
  EXPECT_EQ(*(it + 3), "   3  상태 없음" + std::string(28, ' ') + "   · 12-14 09:10");
}

TEST(StartScreen, BoxThatDoesNotFitTakesEverythingBelowWithIt) {
  TuiState s = local();
  s.folder_conversations = parsed(R"([{"title": "하나"}])").as_array();
  // Row 5 is the last one here, one short of the box's bottom border.
  const Drawn d = draw_start(s, 80, 6);  // the box needs rows 2 to 6
  EXPECT_FALSE(shows(d, "┌"));
  EXPECT_FALSE(shows(d, "최근 대화"));
  EXPECT_TRUE(d.row(0).starts_with(" TALVESK Orvo"));
}

TEST(StartScreen, TitleLineGivesWayOnNarrowAreas) {
  const TuiState s = local();
  EXPECT_EQ(draw_start(s, 80, 10).row(0),
            " TALVESK Orvo" + std::string(44, ' ') + "kim @ orvo.example.com");
  // The two sides would take 13 and 23 columns, filling all 36 with no gap, so the account and
  // server are dropped.
  EXPECT_EQ(draw_start(s, 36, 10).row(0), " TALVESK Orvo");
  // The lower part now starts right under the title, and row 2 is its leading blank line.
  EXPECT_EQ(draw_start(s, 80, 10, true).row(2), "") << "no project without info";
}

}  // namespace
}  // namespace tui::draw
