/*
 * Drives the full screen in passes: each pass empties the event channel, applies what fell due by
 * the clock, draws if something changed, and then waits briefly for one terminal event. Handlers
 * change the shared TuiState, and `needs_redraw_` carries the news of a change to the next redraw.
 * `now` is read once per pass, so every timer in a pass compares against the same instant. Cards
 * need the most care with order: their guard must restart before any waiting key is handed on.
 */
#include "tui/loop/screen_loop.h"

#include <algorithm>
#include <vector>

#include "remote/texts/display.h"
#include "tui/gate/guard.h"
#include "tui/update/in_chat_update.h"

namespace tui {

using std::chrono::milliseconds;

namespace {

// The pointer aims into the front card, so it must not be kept across a change of `cards`. Null
// when there is no card or the card has no gate.
gate::Gate* front_gate(TuiState& state) {
  if (state.cards.empty()) return nullptr;
  Card& card = state.cards.front();
  if (card.approval_gate) return &card.approval_gate->gate;
  if (card.question_gate) return &*card.question_gate;
  return nullptr;
}

bool work_runs(const TuiState& state) {
  return state.turn_stop != nullptr || !state.cards.empty() ||
         std::ranges::any_of(state.run_states,
                             [](const auto& run) { return run.second.state == "running"; });
}

bool is_typing(const term::Event& e) {
  return std::holds_alternative<term::KeyEvent>(e) || std::holds_alternative<term::PasteEvent>(e);
}

}  // namespace

// The project and conversation names come in as free text, so control characters are cleaned
// before they can reach the terminal inside a title sequence.
std::string window_title(const TuiState& state) {
  std::string title = "orvo";
  if (state.project_name) title += " · " + remote::clean_display_text(*state.project_name);
  if (!state.conversation_title.empty())
    title += " · " + remote::clean_display_text(state.conversation_title);
  return remote::clean_display_text(title);
}

// State, events and terminal are held by reference and must outlive the loop; the two flags are
// shared with other owners.
ScreenLoop::ScreenLoop(TuiState& state, EventReceiver& events, term::Terminal& terminal,
                       LoopInput input, LoopParts parts,
                       std::shared_ptr<const std::atomic<bool>> interrupted,
                       std::shared_ptr<const PanicSlot> panic)
    : state_(state),
      events_(events),
      terminal_(terminal),
      input_(std::move(input)),
      parts_(std::move(parts)),
      interrupted_(std::move(interrupted)),
      panic_(std::move(panic)) {}

Result<ScreenLoop::Next> ScreenLoop::pass(Instant now) {
  if (!spinner_at_) spinner_at_ = now;
  drain_events();
  // Must come before the `quit` test, so that an interrupt ends this same pass instead of waiting
  // for another.
  if (interrupted_->load()) state_.quit = true;
  if (panic_->peek()) return Next::End;
  if (state_.quit) return Next::End;

  if (state_.update_pending && is_idle(state_)) {
    needs_redraw_ = true;
    parts_.install_update(state_);
  }
  // The cast cuts off fractions: 21,599.999 s counts as 21,599 and does not start a check.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - state_.release_checked_at) >=
      kReleaseCheckEvery) {
    state_.release_checked_at = now;
    parts_.start_release_check(state_);
  }
  front_card_change(now);
  // `spinner_at_` stands still while nothing runs, so after an idle stretch of 120 ms or more the
  // first pass with work steps at once.
  if (work_runs(state_) && now - *spinner_at_ >= kSpinnerStep) {
    ++state_.spinner_frame;
    spinner_at_ = now;
    needs_redraw_ = true;
  }
  if (state_.notice && now - state_.notice_at > kNoticeLife) {
    state_.notice.reset();
    needs_redraw_ = true;
  }
  if (needs_redraw_) ORVO_TRY(redraw(now));
  ORVO_TRY(wait_for_input(now));
  return Next::Pass;
}

Result<void> ScreenLoop::run(const std::function<Instant()>& now) {
  for (;;) {
    if (ORVO_TRY(pass(now())) == Next::End) return {};
  }
}

void ScreenLoop::drain_events() {
  while (std::optional<UiEvent> e = events_.try_recv()) {
    parts_.handle_event(state_, std::move(*e));
    needs_redraw_ = true;
  }
}

// Does nothing when the front card has no gate.
void ScreenLoop::reshow_front(Instant now, bool want_focus) {
  if (gate::Gate* g = front_gate(state_)) gate::reshow(*g, now, state_.last_key_at, want_focus);
}

// Compares the front card with the one recorded last and, on a change, restarts its guard. The id
// is paired with the question flag, so a question and an approval with the same number count as
// different cards.
void ScreenLoop::front_card_change(Instant now) {
  if (state_.cards.empty()) {
    if (last_front_card_) {
      last_front_card_.reset();
      needs_redraw_ = true;
    }
    return;
  }
  const Card& front = state_.cards.front();
  const CardId id{front.id, front.is_question};
  if (last_front_card_ == id) return;

  // Keys typed just before the card came must reach it after its guard
  // starts, so that the guard sees them as early presses.
  std::vector<term::Event> waiting;
  for (;;) {
    // A zero wait takes what is already there without blocking; an error merely ends the
    // collecting.
    Result<bool> ready = input_.poll(milliseconds(0));
    if (!ready || !*ready) break;
    Result<term::Event> e = input_.read();
    if (!e) break;
    waiting.push_back(std::move(*e));
    state_.last_key_at = now;
  }
  const bool want_focus =
      state_.input.chars.empty() && std::ranges::none_of(waiting, is_typing) && !front.returned;
  reshow_front(now, want_focus);
  for (const term::Event& e : waiting) dispatch(e, now);
  // The handlers may have changed `cards`, which can leave `front` dangling, so the front is
  // looked up again.
  if (!state_.cards.empty())
    last_front_card_ = CardId{state_.cards.front().id, state_.cards.front().is_question};
  else
    last_front_card_.reset();
  needs_redraw_ = true;
}

Result<void> ScreenLoop::redraw(Instant now) {
  const std::string title = window_title(state_);
  if (title != state_.last_title) {
    parts_.set_title(title);
    state_.last_title = title;
  }
  // Read before drawing because the draw handler updates `card_drawn`; the step from false to true
  // marks a first showing.
  const bool card_was_drawn = state_.card_drawn;
  ORVO_TRY(terminal_.draw([this](term::Frame& f) { parts_.draw(f, state_); }));
  if (!card_was_drawn && state_.card_drawn && !state_.cards.empty())
    reshow_front(now, state_.input.chars.empty() && !state_.cards.front().returned);
  return {};
}

Result<void> ScreenLoop::wait_for_input(Instant now) {
  if (!ORVO_TRY(input_.poll(kEventWait))) {
    // The flag is cleared by a quiet wait, not by the redraw itself. An event read here sets it,
    // so its effect is drawn in the next pass.
    needs_redraw_ = false;
    return {};
  }
  const term::Event e = ORVO_TRY(input_.read());
  needs_redraw_ = true;
  if (const auto* resize = std::get_if<term::ResizeEvent>(&e))
    return terminal_.resize({resize->width, resize->height});
  dispatch(e, now);
  return {};
}

void ScreenLoop::dispatch(const term::Event& e, Instant now) {
  if (const auto* key = std::get_if<term::KeyEvent>(&e)) {
    if (key->kind != term::KeyKind::Release) parts_.key(state_, *key, now);
  } else if (const auto* paste = std::get_if<term::PasteEvent>(&e)) {
    parts_.paste(state_, paste->text, now);
  }
}

}  // namespace tui
