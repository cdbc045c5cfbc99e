/*
 * Tests the screen loop without a real console or real waiting. The rig queues terminal events and
 * channel messages, then calls `pass` with a chosen offset from `t0`; the recording handlers show
 * what the loop did with them. A pass draws before it reads the terminal, so a queued key usually
 * shows its effect on the frame one pass later, and many tests need a second pass for that reason.
 * Most also set `release_checked_at` to `t0`, which keeps the six-hour check from falling due
 * during short timelines.
 */
#include "tui/loop/screen_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tui/gate/guard.h"
#include "tui/term/test_backend.h"

namespace tui {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A screen loop over a test terminal, with scripted terminal events and
// handlers that record what reached them.
struct Rig {
  // Declaration order matters: `loop` is built from the state, channel, terminal and flags, so
  // they must stand above it. The handlers capture `this`, so a rig must stay where it was made.
  TuiState state;
  std::pair<EventSender, EventReceiver> channel = event_channel();
  term::TestBackend backend{40, 10};
  term::Terminal terminal = *term::Terminal::create(backend);
  std::deque<term::Event> typed;  // what the terminal has waiting
  std::vector<std::string> handled, titles;
  std::vector<term::KeyEvent> keys;
  std::vector<Instant> key_gate_shown;  // the front card's guard start when a key came
  size_t draws = 0, release_checks = 0, installs = 0;
  bool room_for_card = true;  // whether a frame has the rows to draw the front card
  std::shared_ptr<std::atomic<bool>> interrupted = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<PanicSlot> panic = std::make_shared<PanicSlot>();
  ScreenLoop loop{state, channel.second, terminal, input(), parts(), interrupted, panic};
  Instant t0 = Clock::now();

  // The wait time is ignored: an empty queue answers false at once, as if the whole wait had
  // passed quietly. `read` must follow a true answer, since it takes the front of the queue
  // unchecked.
  LoopInput input() {
    return {[this](milliseconds) -> Result<bool> { return !typed.empty(); },
            [this]() -> Result<term::Event> {
              term::Event e = typed.front();
              typed.pop_front();
              return e;
            }};
  }
  LoopParts parts() {
    LoopParts p;
    p.handle_event = [this](TuiState& s, UiEvent e) {
      // Accepts Notice events alone; `std::get` throws on another kind. The text becomes the
      // conversation title, which makes the event visible both in the frame and in the window
      // title.
      handled.push_back(std::get<ev::Notice>(e).text);
      s.conversation_title = std::get<ev::Notice>(e).text;
    };
    p.key = [this](TuiState& s, const term::KeyEvent& k, Instant) {
      keys.push_back(k);
      // Records the guard start at the moment the key arrives, which proves the order of restart
      // and key. A front card must have a question gate here.
      if (!s.cards.empty()) key_gate_shown.push_back(s.cards.front().question_gate->shown_at);
    };
    p.paste = [](TuiState&, std::string_view, Instant) {};
    p.draw = [this](term::Frame& f, TuiState& s) {
      ++draws;
      // The loop reads `card_drawn` after drawing, so this handler has to set it like the real
      // one.
      s.card_drawn = room_for_card && !s.cards.empty();
      f.buffer().set_string(0, 0, s.notice.value_or(s.conversation_title), {});
    };
    p.start_release_check = [this](TuiState&) { ++release_checks; };
    p.install_update = [this](TuiState& s) {
      ++installs;
      s.update_pending = false;
    };
    p.set_title = [this](std::string_view t) { titles.emplace_back(t); };
    return p;
  }
  ScreenLoop::Next pass(milliseconds at) { return loop.pass(t0 + at).value(); }
  void post(std::string text) { channel.first.send(ev::Notice{std::move(text), 0}); }
  Card question_card(uint64_t id) {
    Card c;
    c.id = id;
    c.is_question = true;
    c.question_gate = gate::new_gate(t0, 2, 0, std::nullopt, gate::kModeQuestion);
    return c;
  }
};

TEST(ScreenLoop, DrawsWhenSomethingChangedAndNotWhenIdle) {
  Rig r;
  r.state.release_checked_at = r.t0;
  EXPECT_EQ(r.pass(milliseconds(0)), ScreenLoop::Next::Pass);
  EXPECT_EQ(r.draws, 1u);  // the first frame
  r.pass(milliseconds(60));
  r.pass(milliseconds(120));
  EXPECT_EQ(r.draws, 1u);

  // Both messages are drained in one pass and share one frame; the later one decides the text
  // shown.
  r.post("one");
  r.post("two");
  r.pass(milliseconds(180));
  EXPECT_EQ(r.handled, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.draws, 2u);
  EXPECT_EQ(r.backend.rows()[0].substr(0, 3), "two");

  // A terminal event counts as a change for the next pass.
  r.typed.push_back(term::KeyEvent{term::KeyCode::Char, U'a'});
  // The key is read after this pass's chance to draw, so the third frame comes at 300 ms.
  r.pass(milliseconds(240));
  EXPECT_EQ(r.keys.size(), 1u);
  r.pass(milliseconds(300));
  EXPECT_EQ(r.draws, 3u);
}

TEST(ScreenLoop, EndsOnQuitInterruptOrAWorkersFailureWithoutDrawing) {
  for (int cause = 0; cause < 3; ++cause) {
    Rig r;
    r.state.release_checked_at = r.t0;
    if (cause == 0) r.state.quit = true;
    if (cause == 1) r.interrupted->store(true);
    if (cause == 2) r.panic->offer("worker.cc:1:1\nboom");
    EXPECT_EQ(r.pass(milliseconds(0)), ScreenLoop::Next::End) << cause;
    EXPECT_EQ(r.draws, 0u) << cause;
    // A worker's failure ends the loop without setting `quit`; the other two causes leave it set.
    EXPECT_EQ(r.state.quit, cause != 2) << cause;
  }
}

TEST(ScreenLoop, TheNoticeGoesAfterMoreThanFourSeconds) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.state.notice = "saved";
  r.state.notice_at = r.t0;
  r.pass(milliseconds(0));
  // Exactly 4,000 ms is not yet more than four seconds, so the notice stays until 4,001 ms.
  r.pass(milliseconds(4000));
  EXPECT_EQ(r.state.notice, "saved");
  EXPECT_EQ(r.draws, 1u);
  r.pass(milliseconds(4001));
  EXPECT_FALSE(r.state.notice);
  EXPECT_EQ(r.draws, 2u);
  // With the notice gone the handler draws the empty conversation title, so the old text must be
  // blanked.
  EXPECT_EQ(r.backend.rows()[0].substr(0, 5), "     ");
}

TEST(ScreenLoop, StartsAReleaseCheckAfter21600Seconds) {
  Rig r;
  r.state.release_checked_at = r.t0;
  // One millisecond short: the whole-second cast gives 21,599, which is below the limit.
  r.pass(milliseconds(21'599'999));
  EXPECT_EQ(r.release_checks, 0u);
  r.pass(milliseconds(21'600'000));
  EXPECT_EQ(r.release_checks, 1u);
  EXPECT_EQ(r.state.release_checked_at, r.t0 + seconds(21600));
  // The clock was reset when the check started, so 60 ms later nothing is due.
  r.pass(milliseconds(21'600'060));
  EXPECT_EQ(r.release_checks, 1u);
}

TEST(ScreenLoop, InstallsAPendingUpdateOnlyWhenIdle) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.state.update_pending = true;
  r.state.input.chars = {U'x'};  // typing: not idle
  r.pass(milliseconds(0));
  EXPECT_EQ(r.installs, 0u);
  r.state.input.chars.clear();
  r.pass(milliseconds(60));
  EXPECT_EQ(r.installs, 1u);
}

TEST(ScreenLoop, SpinnerStepsEvery120MsOnlyWhileWorkRuns) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.pass(milliseconds(0));
  r.pass(milliseconds(500));
  EXPECT_EQ(r.state.spinner_frame, 0u);
  EXPECT_EQ(r.draws, 1u);
  r.state.run_states[7] = RunState{"running", std::nullopt, ""};
  // The last step time is still 0 ms, so the spinner moves at once. From 600 ms on, 719 is 119 ms
  // later and too early, while 720 is exactly 120 ms later and steps.
  r.pass(milliseconds(600));
  EXPECT_EQ(r.state.spinner_frame, 1u);
  r.pass(milliseconds(719));
  EXPECT_EQ(r.state.spinner_frame, 1u);
  r.pass(milliseconds(720));
  EXPECT_EQ(r.state.spinner_frame, 2u);
  // The frames are the first one and one for each of the two spinner steps.
  EXPECT_EQ(r.draws, 3u);
  r.state.run_states[7].state = "done";
  // 280 ms have passed since the last step, but the run is done, so the frame number stays.
  r.pass(milliseconds(1000));
  EXPECT_EQ(r.state.spinner_frame, 2u);
}

// A key typed just before a card reaches the front is handed on only after
// the card's guard started again, so the guard counts it as an early press;
// the card then does not take the focus.
TEST(ScreenLoop, KeysWaitingWhenACardArrivesReachItAfterItsGuardRestarted) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.pass(milliseconds(0));
  r.state.cards.push_back(r.question_card(5));
  r.typed.push_back(term::KeyEvent{term::KeyCode::Char, U'1'});
  // The release is collected with the press but dropped on dispatch, so one key is recorded.
  r.typed.push_back(term::KeyEvent{term::KeyCode::Char, U'2', 0, term::KeyKind::Release});
  r.pass(milliseconds(100));
  ASSERT_EQ(r.keys.size(), 1u);
  EXPECT_EQ(r.keys[0].ch, U'1');
  EXPECT_EQ(r.key_gate_shown, std::vector<Instant>{r.t0 + milliseconds(100)});
  EXPECT_EQ(r.state.last_key_at, r.t0 + milliseconds(100));
  EXPECT_FALSE(r.state.cards.front().question_gate->focused_at);

  // The same card at the front again is no change.
  r.pass(milliseconds(200));
  EXPECT_EQ(r.state.cards.front().question_gate->shown_at, r.t0 + milliseconds(100));
  // Another card is.
  r.state.cards.front() = r.question_card(6);
  // The earlier card was already drawn, so it is the changed id that restarts the guard here.
  r.pass(milliseconds(300));
  EXPECT_EQ(r.state.cards.front().question_gate->shown_at, r.t0 + milliseconds(300));
}

// A card that first found no room in the frame starts its guard again when
// a frame draws it for the first time.
TEST(ScreenLoop, ACardDrawnForTheFirstTimeStartsItsGuardAgain) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.room_for_card = false;
  r.state.cards.push_back(r.question_card(5));
  r.pass(milliseconds(0));
  EXPECT_EQ(r.state.cards.front().question_gate->shown_at, r.t0);
  r.room_for_card = true;
  r.backend.resize(40, 20);
  // The resize is read at 60 ms, after the draw step; the frame with room for the card follows at
  // 120 ms, and the guard starts from there.
  r.typed.push_back(term::ResizeEvent{40, 20});
  r.pass(milliseconds(60));
  r.pass(milliseconds(120));
  EXPECT_EQ(r.state.cards.front().question_gate->shown_at, r.t0 + milliseconds(120));
  r.pass(milliseconds(180));  // drawn before: no new start
  EXPECT_EQ(r.state.cards.front().question_gate->shown_at, r.t0 + milliseconds(120));
}

TEST(ScreenLoop, ReleasesFocusAndMouseAreDroppedAndAResizeResizesTheTerminal) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.typed = {term::KeyEvent{term::KeyCode::Enter, 0, 0, term::KeyKind::Release},
             term::FocusEvent{true}, term::MouseEvent{}, term::ResizeEvent{30, 8},
             term::KeyEvent{term::KeyCode::Enter, 0, 0, term::KeyKind::Repeat}};
  r.backend.resize(30, 8);  // the window is smaller
  // Each pass reads one terminal event, so five passes empty the queue.
  for (int i = 0; i < 5; ++i) r.pass(milliseconds(60 * i));
  ASSERT_EQ(r.keys.size(), 1u);
  EXPECT_EQ(r.keys[0].kind, term::KeyKind::Repeat);
  EXPECT_EQ(r.terminal.area(), (term::Rect{0, 0, 30, 8}));
}

TEST(ScreenLoop, WritesTheWindowTitleOnlyWhenItChanges) {
  Rig r;
  r.state.release_checked_at = r.t0;
  r.pass(milliseconds(0));
  r.state.project_name = "web\x1b]0;x";
  // Changing the project name alone does not ask for a frame. The key does, and the title is
  // compared during that redraw.
  r.typed.push_back(term::KeyEvent{term::KeyCode::Char, U'a'});
  r.pass(milliseconds(60));
  r.pass(milliseconds(120));
  // Another redraw with an unchanged title, which must add nothing to `titles`.
  r.typed.push_back(term::KeyEvent{term::KeyCode::Char, U'b'});
  r.pass(milliseconds(180));
  r.pass(milliseconds(240));
  r.post("버그 수정");
  r.pass(milliseconds(300));
  EXPECT_EQ(r.titles, (std::vector<std::string>{"orvo", "orvo · web\\u{001B}]0;x",
                                                "orvo · web\\u{001B}]0;x · 버그 수정"}));
}

}  // namespace
}  // namespace tui
