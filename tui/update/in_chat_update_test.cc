/*
 * Drives the idle check and the install through a test screen whose client is null, so an install
 * ends in a failed UpdateInstalled event without a server. The tests call install_pending_update
 * and the event handlers directly, take the worker's answer with next_event, and hand it on
 * themselves. The state therefore changes only at the step under test.
 */
#include "tui/update/in_chat_update.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/json/test_support.h"
#include "runner/exec/state.h"
#include "tui/cards/card.h"
#include "tui/events/handle_event.h"
#include "tui/events/notice_events.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"
#include "tui/slash/test_screen.h"
#include "tui/state/turn.h"

namespace tui {
namespace {

const Instant kT0 = Instant{} + std::chrono::hours(30);

class InChatUpdate : public ScreenTest {
 protected:
  // Starts with a release already kept, so a test can install without running a query first. Tests
  // that need the state without a release reset it themselves.
  InChatUpdate() {
    state.client = nullptr;  // the install then fails at once, and nothing is replaced
    state.release_checked_at = kT0;
    remote::wire::Release r;
    r.version = "1.0.0";
    r.file = "orvo-linux.tar.gz";
    r.size = 12345;
    state.pending_release = r;
  }
  // Collects the notice texts from the transcript in order. A flashed text goes to state.notice
  // instead and does not appear here.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const TranscriptEntry& e : state.transcript)
      if (const auto* n = std::get_if<NoticeEntry>(&e)) out.push_back(n->text);
    return out;
  }
};

// A deferred install waits for every kind of work in progress (the screen
// loop installs only when the screen is idle), and starts once the last of
// them ended.
TEST_F(InChatUpdate, DeferredInstallStartsOnlyOnceTheScreenIsIdle) {
  // The last busy case writes into the runner's state, so a runner has to exist before the start
  // steps run.
  state.runner = test_runner("/work/app");
  struct Busy {
    const char* what;
    std::function<void(TuiState&)> start, end;
  };
  const Busy busy[] = {
      {"a followed turn",
       [](TuiState& s) { s.turn_stop = std::make_shared<std::atomic<bool>>(false); },
       [](TuiState& s) { s.turn_stop.reset(); }},
      {"a waiting card",
       [](TuiState& s) {
         s.cards.push_back(new_card(true, 9, *remote::json::parse(R"({"options":["가"]})")));
       },
       [](TuiState& s) { s.cards.clear(); }},
      {"an overlay", [](TuiState& s) { s.overlay = HelpOverlay{}; },
       [](TuiState& s) { s.overlay = std::monostate{}; }},
      {"typed text", [](TuiState& s) { input::set_text(s.input, "반쯤 쓴 요청"); },
       [](TuiState& s) { input::clear(s.input); }},
      {"a background run",
       [](TuiState& s) {
         // The end step keeps this entry and changes its state to "done", which shows that a
         // finished run no longer counts as busy.
         s.run_states[4] = RunState{"running", {}, ""};
       },
       [](TuiState& s) { s.run_states[4].state = "done"; }},
      {"a command of the local runner",
       [](TuiState& s) { (*s.runner->state->running.lock())[11] = {4242}; },
       [](TuiState& s) { s.runner->state->running.lock()->clear(); }},
  };
  state.update_pending = true;
  for (const Busy& b : busy) b.start(state);
  // The six kinds of work start together and end one by one, with the check made before each end.
  // In the last round the turn, card, overlay, text and background run are over, so the local
  // command alone keeps the screen busy.
  for (const Busy& b : busy) {
    EXPECT_FALSE(is_idle(state)) << b.what;
    b.end(state);
  }
  EXPECT_TRUE(is_idle(state));
  install_pending_update(state, kT0);
  EXPECT_FALSE(state.update_pending);
  // One entry for the install notice, whose lines are joined into a single text, and one for the
  // download line.
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[1], "다운로드 중: orvo-linux.tar.gz (12345 바이트)");
  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::UpdateInstalled>(e));
  EXPECT_TRUE(std::get<ev::UpdateInstalled>(e).failed);
}

TEST_F(InChatUpdate, ManualCheckWhileBusyDefersAndWithoutAReleaseNothingStarts) {
  input::set_text(state.input, "쓰는 중");
  // The typed text makes the screen busy, so the answer to a manual check is kept as pending
  // instead of starting the install.
  on_release_checked(state, ev::ReleaseChecked{*state.pending_release, true}, kT0);
  EXPECT_TRUE(state.update_pending);
  EXPECT_FALSE(state.update_installing);

  // With no release kept, the call still clears update_pending but returns before it raises
  // update_installing or spawns a worker.
  state.pending_release.reset();
  input::clear(state.input);
  install_pending_update(state, kT0);
  EXPECT_FALSE(state.update_pending);
  EXPECT_FALSE(state.update_installing);
  EXPECT_TRUE(nothing_posted());
}

// One install at a time: while one is in flight the screen is not idle, a
// second /update does not start another, and the first one's outcome ends
// the flight.
TEST_F(InChatUpdate, AnInstallInFlightBlocksAnother) {
  install_pending_update(state, kT0);
  EXPECT_TRUE(state.update_installing);
  EXPECT_FALSE(is_idle(state));
  // Taken after the first install's notices, so the comparison below shows that the later calls
  // add nothing to the transcript.
  const size_t shown = state.transcript.size();

  install_pending_update(state, kT0);
  EXPECT_EQ(state.notice, "이미 업데이트를 설치하는 중입니다");
  on_release_checked(state, ev::ReleaseChecked{*state.pending_release, true}, kT0);
  EXPECT_FALSE(state.update_pending) << "no second install waits for the first";
  EXPECT_EQ(state.transcript.size(), shown);

  UiEvent e = next_event();
  ASSERT_TRUE(std::holds_alternative<ev::UpdateInstalled>(e));
  EXPECT_TRUE(nothing_posted()) << "exactly one install ran";
  handle_event(state, ev::SubmitQueued{"대기하던 요청"});
  EXPECT_EQ(input::text(state.input), "대기하던 요청") << "a held text is not lost";
  EXPECT_EQ(state.notice, "업데이트를 설치하는 중입니다. 설치가 끝난 뒤 다시 보내십시오");
  // The returned text would itself keep the screen busy, so it has to go before is_idle can show
  // that the flight ended.
  input::clear(state.input);
  on_update_installed(state, std::get<ev::UpdateInstalled>(e));
  EXPECT_FALSE(state.update_installing);
  EXPECT_TRUE(is_idle(state));
  EXPECT_TRUE(notices().back().starts_with("업데이트하지 못했습니다: ")) << notices().back();
}

}  // namespace
}  // namespace tui
