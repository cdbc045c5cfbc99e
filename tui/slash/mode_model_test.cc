/*
 * Checks the mode and model commands from the entered line to the state they leave behind.
 * ModeAndModel supplies a runner and a model list, and most cases then run a slash command and
 * compare the notice, the overlay or the chosen model. Where a worker is involved, the test takes
 * its event with next_event and, for the model list, passes it to handle_event as the screen
 * would. Saved models are read back from the stored memo, so those tests set state.memo.server
 * first.
 */
#include "tui/slash/mode_model.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"
#include "chat/memo.h"
#include "tui/events/handle_event.h"
#include "tui/events/notice_events.h"
#include "tui/runner_test_support.h"
#include "tui/slash/run.h"
#include "tui/slash/test_screen.h"
#include "tui/state/turn.h"

namespace tui {
namespace {

using remote::Mode;
using remote::json::test_support::parsed;

class ModeAndModel : public ScreenTest {
 protected:
  // A local runner is what makes commercial models unusable; tests that skip this call see every
  // model as usable.
  void local_runner(Mode mode = Mode::Ask) {
    state.runner = test_runner("/work/app", "desk", mode);
  }
  void models(std::string_view rows_json) { state.models = parsed(rows_json).as_array(); }
};

TEST_F(ModeAndModel, ModePickerListsTheFourModesWithTheCurrentOneChosen) {
  local_runner(Mode::Allowlist);
  run_slash_command(state, "/mode");
  const Picker* p = std::get_if<Picker>(&state.overlay);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->title, "실행 권한");
  EXPECT_EQ(p->kind, PickerKind::Mode);
  EXPECT_FALSE(p->loading);
  const std::vector<PickerRow> rows{
      {"읽기 전용", "명령을 돌리지 않습니다. 읽기 도구만", "", "read_only", false},
      {"실행 전 승인", "명령마다 이 터미널의 승인 요청으로 묻습니다", "", "ask", false},
      {"허용 목록 자동 실행", "허용 목록의 명령은 묻지 않고 돌립니다", "", "allowlist", true},
      {"전체 자동 실행",
       "묻지 않고 바로 실행합니다. 서버가 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 "
       "있습니다.",
       "", "auto", false},
  };
  EXPECT_EQ(p->rows, rows);
  // Allowlist is the third row, so the cursor has to start at index 2 and not at the top.
  EXPECT_EQ(p->selected, 2u);
}

TEST_F(ModeAndModel, TheCurrentModeAsksNothingAndAnotherGoesToTheWorker) {
  local_runner(Mode::Auto);
  // Extra blanks and upper case still give Mode::Auto, which is already the current mode. The
  // direct set_mode call below checks the same early return without the parser.
  run_slash_command(state, "/mode  AUTO ");
  set_mode(state, Mode::Auto);
  EXPECT_TRUE(nothing_posted());
  EXPECT_EQ(state.notice, std::nullopt);
  EXPECT_TRUE(state.transcript.empty());

  // A word that parse_mode refuses ends in the usage notice, and no worker is started.
  run_slash_command(state, "/mode Fast");
  EXPECT_EQ(state.notice, "/mode read|ask|allow|auto");
  EXPECT_EQ(state.notice_level, kNoticeError);

  // Only the arrival of a ModeChanged event is checked, not whether the switch succeeded.
  run_slash_command(state, "/mode read");
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::ModeChanged>(e));
}

// The warning about the auto mode says the mode was changed, so it comes
// with the outcome of the switch and never before it.
TEST_F(ModeAndModel, AutoWarningOnlyOnceTheRunnerRunsInAuto) {
  local_runner(Mode::Ask);
  run_slash_command(state, "/mode auto");
  EXPECT_TRUE(state.transcript.empty()) << "nothing claims the switch before it is made";
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::ModeChanged>(e));

  const std::string warning =
      "실행 권한을 '전체 자동 실행'으로 바꿨습니다. 명령을 묻지 않고 돌립니다. 서버가 잘못 "
      "동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 있습니다.";
  // The outcomes are fed in by hand: first a refusal, then a successful switch to a mode other
  // than auto. Neither may add to the transcript, so the single entry counted further down can
  // only come from Mode::Auto.
  on_mode_changed(state, ev::ModeChanged{std::unexpected(std::string("거부"))});
  on_mode_changed(state, ev::ModeChanged{Mode::Allowlist});
  EXPECT_TRUE(state.transcript.empty()) << "a failed or lowered switch gives no warning";
  on_mode_changed(state, ev::ModeChanged{Mode::Auto});
  ASSERT_EQ(state.transcript.size(), 1u);
  EXPECT_EQ(std::get<NoticeEntry>(state.transcript.back()).text, warning);
  EXPECT_EQ(std::get<NoticeEntry>(state.transcript.back()).level, kNoticeError);
  // The short notice appears as well as the lasting transcript entry; they are two separate
  // outputs of the same event.
  EXPECT_EQ(state.notice, "실행 권한: 전체 자동 실행");
}

// Needs no screen, since the function decides from the row and the two flags alone.
TEST(ModelUsableHere, CommercialModelsLocallyOnlyWithLocalOk) {
  struct Case {
    const char* row;
    bool runner, vm, usable;
  };
  // The first four rows vary local_ok under a local runner, where only the boolean true passes.
  // The next two lift the restriction through vm and through a missing runner. The last two show
  // that a differently cased or absent tier does not count as commercial.
  const Case cases[] = {
      {R"({"id":"a","tier":"commercial"})", true, false, false},
      {R"({"id":"a","tier":"commercial","local_ok":false})", true, false, false},
      {R"({"id":"a","tier":"commercial","local_ok":"true"})", true, false, false},
      {R"({"id":"a","tier":"commercial","local_ok":true})", true, false, true},
      {R"({"id":"a","tier":"commercial"})", true, true, true},
      {R"({"id":"a","tier":"commercial"})", false, false, true},
      {R"({"id":"a","tier":"Commercial"})", true, false, true},
      {R"({"id":"a"})", true, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_usable_here(parsed(c.row), c.runner, c.vm), c.usable)
        << c.row << " runner " << c.runner << " vm " << c.vm;
}

TEST_F(ModeAndModel, ModelByNumberOrExactIdAmongTheUsableOnes) {
  local_runner();
  // The memo is read back under this address below, so it has to be set before any model is saved.
  state.memo.server = "http://s";
  models(R"([{"id":"big","tier":"commercial","label":"Big"},
             {"id":"small","label":"Small"},
             {"id":"mid","label":"Mid"}])");
  struct Case {
    std::string_view line;
    std::optional<std::string> model;
    std::string notice;
  };
  // The commercial "big" is filtered out, which leaves small as 1 and mid as 2. So "/model 2"
  // gives mid, "/model 3" is out of range, and "big" is not found even by its exact id. "Mid"
  // fails because it is a label, and ids are compared with their case.
  const Case cases[] = {
      {"/model 2", "mid", "모델: Mid"},
      {"/model +1", "small", "모델: Small"},
      {"/models mid", "mid", "모델: Mid"},
      {"/model big", std::nullopt,
       "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)"},
      {"/model 3", std::nullopt,
       "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)"},
      {"/model Mid", std::nullopt,
       "그런 모델이 없습니다(로컬 환경에서는 상용 모델을 쓸 수 없습니다)"},
  };
  for (const Case& c : cases) {
    // A known value is put back before each line, so that a refused line can be seen to leave the
    // model alone.
    state.model = "before";
    run_slash_command(state, c.line);
    EXPECT_EQ(state.notice, c.notice) << c.line;
    EXPECT_EQ(state.model, c.model ? c.model : "before") << c.line;
    if (c.model) {
      EXPECT_EQ(state.notice_level, kNoticeSuccess);
      ASSERT_TRUE(orvo::chat::read_stored_memo("http://s"));
      EXPECT_EQ(orvo::chat::read_stored_memo("http://s")->model, c.model) << "saved";
    }
  }

  // The runner is still there, but vm lifts the filter: the list has three rows again, "big" is
  // number 1, and 4 is the first number that is out of range.
  run_slash_command(state, "/vm");  // in the server's environment the commercial one is offered
  run_slash_command(state, "/model 1");
  EXPECT_EQ(state.model, "big");
  run_slash_command(state, "/model 4");
  EXPECT_EQ(state.notice, "그런 모델이 없습니다. /model 로 목록을 확인하십시오");
}

// There are two rows, so 3 is no position and the id search finds the model named "3".
TEST_F(ModeAndModel, ANumberBeyondTheListIsTakenAsAnId) {
  state.memo.server = "http://s";
  models(R"([{"id":"a"},{"id":"3"}])");
  run_slash_command(state, "/model 3");
  EXPECT_EQ(state.model, "3");
}

// The row is usable because of its local_ok, and that key also selects the general text over the
// one about commercial models.
TEST_F(ModeAndModel, LocalOkAnywhereGivesThePlainNoModelText) {
  local_runner();
  models(R"([{"id":"a","tier":"commercial","local_ok":true}])");
  run_slash_command(state, "/model zz");
  EXPECT_EQ(state.notice, "그런 모델이 없습니다. /model 로 목록을 확인하십시오");
}

TEST_F(ModeAndModel, NoModelIsStoredAsNone) {
  state.memo.server = "http://s";
  // An old value is set first, so that reading back std::nullopt proves that the stored model was
  // cleared.
  state.memo.model = "old";
  set_model(state, std::nullopt);
  EXPECT_EQ(state.notice, "모델: 사용 가능한 모델 없음");
  EXPECT_EQ(orvo::chat::read_stored_memo("http://s")->model, std::nullopt);
  set_model(state, "");
  EXPECT_EQ(state.model, std::nullopt) << "an empty id is no model";
}

TEST_F(ModeAndModel, ModelPickerLoadsTheServersListOnAWorker) {
  local_runner();
  server.on("GET", "/api/models", testing_support::json_answer(R"({"commercial_on_local":false,
      "models":[{"id":"big","tier":"commercial"},{"id":"small"}]})"));
  run_slash_command(state, "/model");
  const Picker* p = std::get_if<Picker>(&state.overlay);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->title, "모델 선택");
  EXPECT_EQ(p->kind, PickerKind::Model);
  EXPECT_TRUE(p->loading);
  EXPECT_TRUE(p->rows.empty());
  // The picker is checked while still loading, before the event is taken; its rows are filled only
  // when handle_event runs.
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::ModelList>(e));
  const auto& rows = std::get<ev::ModelList>(e).rows;
  ASSERT_EQ(rows.size(), 1u) << "the commercial model is not offered for local work";
  EXPECT_EQ(rows[0].find("id")->as_string(), "small");
  handle_event(state, std::move(e));
  // Looked up again because handling the event may have changed the overlay that the earlier
  // pointer led to.
  p = std::get_if<Picker>(&state.overlay);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->loading);
  ASSERT_EQ(p->rows.size(), 1u) << "the picker shows the list";
  EXPECT_EQ(state.models.size(), 1u);

  // A failed request still posts a ModelList, with no rows, so the loading picker gets an answer
  // in this case too.
  server.on("GET", "/api/models", testing_support::error_answer(500, "고장"));
  run_slash_command(state, "/model");
  e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::ModelList>(e));
  EXPECT_TRUE(std::get<ev::ModelList>(e).rows.empty());
}

}  // namespace
}  // namespace tui
