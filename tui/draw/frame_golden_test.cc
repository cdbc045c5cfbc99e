// Whole frames for a set of screen states at sizes from 30 x 10 to 200 x 60,
// compared with the texts in testdata/ (styles written out). A changed
// frame is rewritten with ORVO_UPDATE_GOLDEN=1; read the difference before
// committing it.
#include <ctime>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "os/test_env.h"
#include "testing/process.h"
#include "tui/draw/test_frame.h"
#include "tui/runner_test_support.h"

namespace tui::draw {
namespace {

using namespace tui::draw::testing;
using remote::json::test_support::parsed;
using testing_support::read_file;

// Reading and updating both go through this path, so an update rewrites the very file that the
// comparison reads.
std::string testdata(const std::string& name) {
  return std::string(ORVO_TESTDATA) + "/" + name;
}

// The local zone for the conversation times shown.
class UtcZone {
 public:
  // env_ is a member and so is set before this body runs; tzset() then makes the C library take up
  // the new TZ.
  UtcZone() : env_({{"TZ", "UTC"}, {"WT_SESSION", std::nullopt}, {"TERM_PROGRAM", std::nullopt}}) {
    tzset();
  }
  ~UtcZone() { tzset(); }

 private:
  orvo::os::test_support::ScopedEnv env_;
};

// The other scenes start from this state and add their own turn, card or overlay, so a change here
// shows up in all the golden files.
TuiState start_state() {
  TuiState s = base_state();
  s.runner = test_runner("/work/pay", "desk", remote::Mode::Ask);
  s.model = "qwen-coder";
  s.namespace_counts = parsed(
      R"({"graph": {"nodes": {"screen": 3, "endpoint": 5, "table": 2}, "questions_open": 1},
          "last_run": {"finished_at": "2026-12-14T08:00:00Z"}})");
  s.folder_conversations = parsed(R"([
      {"title": "로그인 오류 고치기", "last_state": "done", "updated_at": "2026-12-14T09:10:00Z"},
      {"title": "배포 스크립트 정리", "last_state": "paused", "updated_at": "2026-12-13T17:45:00Z"}])")
                               .as_array();
  return s;
}

TuiState turn_with_card() {
  TuiState s = start_state();
  add_running_turn(
      s, {{"sh", "npm test"}, {"said", "테스트를 돌려 봅니다."}, {"read", "package.json"}});
  s.cards.push_back(approval_card(
      R"({"detail": {"cmd": "npm install left-pad", "cwd": "/work/pay", "host": "desk", "mode": "ask"}})"));
  return s;
}

// Only the theme differs from turn_with_card, so the two 80 x 24 texts differ by styling alone.
TuiState turn_with_card_plain() {
  TuiState s = turn_with_card();
  s.theme = view::testing::plain_theme();
  return s;
}

TuiState help_state() {
  TuiState s = start_state();
  s.skills.push_back({"deploy", "", "[env]", ".claude", false});
  s.overlay = HelpOverlay{};
  return s;
}

TuiState picker_state() {
  TuiState s = start_state();
  Picker p;
  p.title = "프로젝트 선택";
  p.kind = PickerKind::Project;
  p.rows = {{"내 작업", "개인", "개인", "1", false},
            {"결제 서비스", "그룹 결제팀", "그룹 결제팀", "2", true},
            {"정산", "그룹 결제팀", "그룹 결제팀", "3", false},
            {"공용 문서", "", "", "4", false}};
  // The selection starts on the second row, the one whose last field is true, and not on the
  // first.
  p.selected = 1;
  s.overlay = std::move(p);
  return s;
}

TuiState consent_state() {
  TuiState s = start_state();
  s.overlay = ConsentOverlay{
      {"gpt@/work/pay", "외부 모델 GPT", "OpenAI(미국)", "/work/pay"}, "README 를 요약해줘", kNow};
  return s;
}

// A scene holds a function and not a finished state because drawing writes scroll offsets and card
// flags back; each size therefore starts from a fresh state.
struct Scene {
  const char* name;
  std::function<TuiState()> make;
  std::vector<std::pair<uint16_t, uint16_t>> sizes;
};

TEST(FrameGolden, StatesAtTheirSizes) {
  const UtcZone zone;
  // The sizes sit on the layout's limits: 30 x 10 is the smallest window drawn in full, 29 x 10
  // and 100 x 9 each miss it by one, and 160 columns bring the side panel.
  const Scene scenes[] = {
      {"start", start_state, {{30, 10}, {80, 24}, {200, 60}}},
      {"turn-card", turn_with_card, {{80, 24}, {160, 40}}},
      {"turn-card-plain", turn_with_card_plain, {{80, 24}}},
      {"card-does-not-fit", turn_with_card, {{40, 14}}},
      {"too-small", turn_with_card, {{29, 10}, {100, 9}}},
      {"help", help_state, {{80, 24}}},
      {"picker", picker_state, {{80, 24}}},
      {"consent", consent_state, {{80, 24}}},
  };
  const bool update = std::getenv("ORVO_UPDATE_GOLDEN") != nullptr;
  for (const Scene& scene : scenes) {
    std::string text;
    for (const auto& [w, h] : scene.sizes) {
      TuiState s = scene.make();
      const Drawn d = draw(s, w, h);
      // All sizes of a scene share one file, so each frame gets a heading such as "== 80x24 cursor
      // none".
      text += "== " + std::to_string(w) + "x" + std::to_string(h) + " cursor ";
      text += d.cursor ? std::to_string(d.cursor->x) + "," + std::to_string(d.cursor->y) : "none";
      text += "\n" + styled_rows(d, s.theme);
    }
    const std::string name = std::string("frame-") + scene.name + ".txt";
    // An updating run compares nothing for the scene, so it passes whatever was drawn.
    if (update) {
      // Binary mode keeps each line end a single byte on Windows too.
      std::ofstream(testdata(name), std::ios::binary) << text;
      continue;
    }
    // EXPECT lets the remaining scenes run, so one pass lists every file that differs.
    EXPECT_EQ(text, read_file(testdata(name)))
        << name << " differs; ORVO_UPDATE_GOLDEN=1 writes it anew";
  }
}

}  // namespace
}  // namespace tui::draw
