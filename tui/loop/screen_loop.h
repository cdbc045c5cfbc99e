// The screen loop of the full screen, one pass at a time, on the screen
// thread (the owner of the state and the terminal):
//   1. every waiting UiEvent to the event handler;
//   2.-4. a console interrupt sets `quit`; a worker's failure or `quit`
//      ends the loop;
//   5. a pending update is installed once the screen is idle;
//   6. a release check after more than 21,599 whole seconds;
//   7. a new front card: the terminal events already waiting are read, the
//      card's guard is reset for a fresh showing (with the focus only when
//      the input is empty, none of them was a key or paste and the card was
//      not shown again after a failed answer), and then the events are
//      handled, so a key typed just before counts as an early press;
//   8. the spinner steps every 120 ms while a turn runs, a background run
//      runs or a card waits;
//   9. the transient notice goes after more than 4 s;
//  10. a frame, only when something changed: the window title when it
//      changed, then the frame (only changed cells are written); a card
//      drawn for the first time gets its guard reset again;
//  11. at most 60 ms waiting for one terminal event: keys (releases
//      dropped), pastes and resizes are handled, focus and mouse dropped.
// The input, the clock, the title and the handlers are parameters, so a
// test drives passes over a test terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "tui/loop/panic.h"
#include "tui/message/channel.h"
#include "tui/state/tui_state.h"
#include "tui/term/event.h"
#include "tui/term/terminal.h"

namespace tui {

inline constexpr std::chrono::milliseconds kEventWait{60};
inline constexpr std::chrono::milliseconds kSpinnerStep{120};
inline constexpr std::chrono::seconds kNoticeLife{4};
inline constexpr std::chrono::seconds kReleaseCheckEvery{21600};

struct LoopInput {
  std::function<Result<bool>(std::chrono::milliseconds)> poll;
  std::function<Result<term::Event>()> read;
};

// What the other parts of the screen do for the loop.
struct LoopParts {
  std::function<void(TuiState&, UiEvent)> handle_event;
  std::function<void(TuiState&, const term::KeyEvent&, Instant)> key;
  std::function<void(TuiState&, std::string_view, Instant)> paste;
  std::function<void(term::Frame&, TuiState&)> draw;
  std::function<void(TuiState&)> start_release_check;
  std::function<void(TuiState&)> install_update;
  // Writes the window title (errors dropped).
  std::function<void(std::string_view)> set_title;
};

// The window title: "orvo", then " · " and the project, then " · " and the
// conversation's title when it has one; cleaned for the terminal.
std::string window_title(const TuiState& state);

class ScreenLoop {
 public:
  enum class Next { Pass, End };

  ScreenLoop(TuiState& state, EventReceiver& events, term::Terminal& terminal, LoopInput input,
             LoopParts parts, std::shared_ptr<const std::atomic<bool>> interrupted,
             std::shared_ptr<const PanicSlot> panic);

  Result<Next> pass(Instant now);
  // Passes until the loop ends.
  Result<void> run(const std::function<Instant()>& now);

  bool needs_redraw() const { return needs_redraw_; }

 private:
  using CardId = std::pair<uint64_t, bool>;  // id, question

  void drain_events();
  void front_card_change(Instant now);
  void reshow_front(Instant now, bool want_focus);
  void dispatch(const term::Event& e, Instant now);
  Result<void> redraw(Instant now);
  Result<void> wait_for_input(Instant now);

  TuiState& state_;
  EventReceiver& events_;
  term::Terminal& terminal_;
  LoopInput input_;
  LoopParts parts_;
  std::shared_ptr<const std::atomic<bool>> interrupted_;
  std::shared_ptr<const PanicSlot> panic_;
  bool needs_redraw_ = true;
  std::optional<Instant> spinner_at_;
  std::optional<CardId> last_front_card_;
};

}  // namespace tui
