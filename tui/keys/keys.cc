/*
 * Turns one key press into changes of the screen state plus a list of effects for the caller to
 * carry out. handle_key wraps dispatch, which offers the key to one handler after another until
 * one takes it. The optional handlers return nullopt to pass a key on, while an empty list means
 * it was taken with nothing to ask. A key the front card did not take resets that card's pending
 * choice afterwards, which is why the card handlers record what they took in key_taken_by_card.
 */
#include "tui/keys/keys.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "tui/cards/queries.h"
#include "tui/complete/completion.h"
#include "tui/complete/picker.h"
#include "tui/gate/guard.h"
#include "tui/input/input.h"
#include "tui/keys/consent.h"
#include "tui/runner_facts.h"
#include "tui/state/notice.h"
#include "tui/suggestions.h"

namespace tui {

namespace {

using term::KeyCode;
using term::KeyEvent;
namespace km = term::keymod;

constexpr auto kQuitWindow = std::chrono::seconds(2);

// True when at least one of the bits in m is set, so a combined mask asks for "Shift or Ctrl or
// Alt", not for all of them together.
bool has(const KeyEvent& key, term::KeyMods m) {
  return (key.mods & m) != 0;
}

char32_t ascii_lower(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

// c must be given in lower case. The key's own letter is folded, so Ctrl+C matches whether it
// arrives as 'c' or 'C', and further modifiers do not prevent a match.
bool is_ctrl_char(const KeyEvent& key, char32_t c) {
  return key.code == KeyCode::Char && has(key, km::kCtrl) && ascii_lower(key.ch) == c;
}

bool overlay_open(const TuiState& s) {
  return !std::holds_alternative<std::monostate>(s.overlay);
}

// The pointer refers into the card and owns nothing; it is good only while the card and its gate
// stay in place. Null means that the card has no gate.
gate::Gate* gate_of(Card& card) {
  if (card.approval_gate) return &card.approval_gate->gate;
  if (card.question_gate) return &*card.question_gate;
  return nullptr;
}

// Keeps two rows of the old page in sight: 12 rows give a step of 10. With 3 rows or fewer the
// step is 1, so paging still moves and the unsigned subtraction cannot wrap.
uint64_t page_step(uint64_t rows) {
  return rows > 3 ? rows - 2 : 1;
}

void on_ctrl_c(TuiState& s, Instant now) {
  // The new time is stored before the old one is judged, so a press that comes too late to quit
  // opens the next window. A gap of 1999 ms quits, one of 2000 ms does not.
  const std::optional<Instant> previous = std::exchange(s.last_ctrl_c, now);
  if (previous && (now <= *previous || now - *previous < kQuitWindow)) {
    s.quit = true;
    return;
  }
  // A running turn comes before the overlay: the first press stops the turn and leaves an open
  // picker where it is.
  if (s.busy()) {
    stop_turn(s, now);
  } else if (overlay_open(s)) {
    s.overlay = std::monostate{};
    // The flag belongs to the help that is being closed. Left set, it would make a help opened
    // another way type a stray question mark later.
    s.help_by_question_mark = false;
  } else if (input::empty(s.input)) {
    flash(s, "끝내려면 Ctrl+C 를 한 번 더 누릅니다", kNoticePlain, now);
  } else {
    input::clear(s.input);
  }
}

// The open overlay takes the key; it is closed first and put back by its
// own handling when it stays.
KeyEffects overlay_key(TuiState& s, const KeyEvent& key, const KeyContext& ctx) {
  Overlay overlay = std::exchange(s.overlay, std::monostate{});
  if (std::holds_alternative<HelpOverlay>(overlay)) {
    // Help opened by typing '?' may have been meant as the start of a message, so the next
    // character brings the mark back: '?' then '왜' leaves "?왜" in the input. Other keys just close
    // the help.
    if (s.help_by_question_mark && key.code == KeyCode::Char && !has(key, km::kCtrl)) {
      input::insert(s.input, U'?');
      input::insert(s.input, key.ch);
    }
    s.help_by_question_mark = false;
    return {};
  }
  if (Picker* picker = std::get_if<Picker>(&overlay))
    return handle_picker_key(s, std::move(*picker), key);
  if (ConsentOverlay* consent = std::get_if<ConsentOverlay>(&overlay))
    return handle_consent_key(s, std::move(*consent), key, ctx.now, ctx.plain_terminal);
  return {};
}

// Steps ReadOnly, Ask, Allowlist, Auto and back to ReadOnly. Auto leaves the switch for the last
// return, and without a default case a compiler can warn when a new mode is not handled.
remote::Mode next_mode(remote::Mode m) {
  switch (m) {
    case remote::Mode::ReadOnly:
      return remote::Mode::Ask;
    case remote::Mode::Ask:
      return remote::Mode::Allowlist;
    case remote::Mode::Allowlist:
      return remote::Mode::Auto;
    case remote::Mode::Auto:
      break;
  }
  return remote::Mode::ReadOnly;
}

// Scrolling, the execution mode and the step details; none when the key is
// not one of them.
std::optional<KeyEffects> screen_key(TuiState& s, const KeyEvent& key, Instant now) {
  const bool ctrl = has(key, km::kCtrl);
  if (ctrl && key.code == KeyCode::Home) {
    // scroll counts rows up from the newest one, so a huge value stands for the top without
    // knowing how long the transcript is.
    s.scroll = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return KeyEffects{};
  }
  if (ctrl && key.code == KeyCode::End) {
    s.scroll = 0;
    return KeyEffects{};
  }
  // A waiting card with more rows than its window keeps these keys for itself; they fall through
  // to card_key. With 30 rows in a window of 6 the card scrolls, with 6 in 6 the transcript does.
  if ((key.code == KeyCode::PageUp || key.code == KeyCode::PageDown) &&
      (s.cards.empty() || s.card_content_rows <= s.card_view_rows)) {
    // Both directions stop at the ends of the unsigned range. With a step of 10, a scroll of 4
    // goes down to 0 instead of wrapping to a huge number.
    const uint64_t step = page_step(s.page_rows);
    if (key.code == KeyCode::PageUp)
      s.scroll = s.scroll > std::numeric_limits<uint64_t>::max() - step
                     ? std::numeric_limits<uint64_t>::max()
                     : s.scroll + step;
    else
      s.scroll = s.scroll > step ? s.scroll - step : 0;
    return KeyEffects{};
  }
  if (key.code == KeyCode::BackTab) {
    const std::optional<remote::Mode> mode = runner_mode(s);
    if (!mode) {
      flash(s, "로컬 러너가 연결되어 있지 않습니다(서버 내 가상 실행 환경)", kNoticeError, now);
      return KeyEffects{};
    }
    // Only asks for the next mode; the mode held in the state is not touched here.
    return KeyEffects{effect::SetMode{next_mode(*mode)}};
  }
  if (is_ctrl_char(key, U'o')) return KeyEffects{effect::RunSlashCommand{"/details"}};
  return std::nullopt;
}

// Reduces a key to what a card understands. Enter with Shift, Ctrl or Alt and characters with Ctrl
// or Alt become Other, so a newline key or a shortcut is not read as an answer. Shift on a
// character is let through.
gate::CardKey to_card_key(const KeyEvent& key) {
  using gate::CardKeyCode;
  switch (key.code) {
    case KeyCode::Backspace:
      return {CardKeyCode::Backspace};
    case KeyCode::Enter:
      return {has(key, km::kShift | km::kCtrl | km::kAlt) ? CardKeyCode::Other
                                                          : CardKeyCode::Enter};
    case KeyCode::Up:
      return {CardKeyCode::Up};
    case KeyCode::Down:
      return {CardKeyCode::Down};
    case KeyCode::Tab:
      return {CardKeyCode::Tab};
    case KeyCode::Esc:
      return {CardKeyCode::Esc};
    case KeyCode::Char:
      if (has(key, km::kCtrl | km::kAlt)) return {CardKeyCode::Other};
      return {CardKeyCode::Char, key.ch};
    default:
      return {CardKeyCode::Other};
  }
}

// Marking the key as taken keeps handle_key from resetting the gate after the answer.
KeyEffects answer(TuiState& s, CardAnswer a) {
  s.key_taken_by_card = true;
  return {effect::AnswerCard{std::move(a)}};
}

KeyEffects taken(TuiState& s) {
  s.key_taken_by_card = true;
  return {};
}

// The front card's turn; none when the key goes on to the input box.
std::optional<KeyEffects> card_key(TuiState& s, const KeyEvent& key, Instant now) {
  // The caller must have checked that a card is waiting; front() on an empty list is undefined.
  Card& card = s.cards.front();
  // screen_key has already used these keys unless the card is taller than its window. card.scroll
  // counts from the top, so PageUp lowers it, the reverse of the transcript's scroll.
  if (key.code == KeyCode::PageUp || key.code == KeyCode::PageDown) {
    const uint64_t step = page_step(s.card_view_rows);
    if (key.code == KeyCode::PageUp)
      card.scroll = card.scroll > step ? card.scroll - step : 0;
    else
      card.scroll += step;
    return taken(s);
  }
  gate::Gate* g = gate_of(card);
  if (!s.card_drawn) {
    if (g) {
      // Read before reset_choice, which clears the focus. The notice is for a user who was
      // answering the card; without the focus the key simply goes on.
      const bool had_focus = g->focused_at.has_value();
      gate::reset_choice(*g);
      if (had_focus)
        flash(s, "창이 작아 카드를 표시할 수 없습니다. 창 크기를 늘리십시오.", kNoticeError, now);
    }
    return std::nullopt;
  }
  // Esc leaves typed-text entry first, and only a later Esc reaches the other cases. A pick card
  // is answered with its last option: three options give index 2, none gives 0 rather than a
  // wrapped size. Other questions stop the running turn.
  if (card.is_question && key.code == KeyCode::Esc) {
    if (g && g->text_mode) {
      g->text_mode = false;
      g->last_key_at = now;
      gate::reset_choice(*g);
    } else if (card_is_pick(card)) {
      const size_t options = card_clean_options(card).size();
      return KeyEffects{effect::AnswerCard{gate::Chosen{options > 0 ? options - 1 : 0}}};
    } else if (s.busy()) {
      stop_turn(s, now);
    }
    return KeyEffects{};
  }

  const gate::CardKey ck = to_card_key(key);
  if (card.question_gate) {
    gate::GateOutcome o = gate::handle_key(*card.question_gate, now, ck);
    // Only Released sends the key on to the input. Nothing also ends text entry and then, like any
    // outcome without an answer, counts as taken.
    if (std::holds_alternative<gate::Released>(o)) return std::nullopt;
    if (std::holds_alternative<gate::Nothing>(o)) card.question_gate->text_mode = false;
    if (auto* c = std::get_if<gate::Chosen>(&o)) return answer(s, *c);
    if (auto* t = std::get_if<gate::Text>(&o)) return answer(s, std::move(*t));
    return taken(s);
  }
  if (card.approval_gate) {
    gate::ApprovalOutcome o = gate::handle_approval_key(*card.approval_gate, now, ck);
    if (std::holds_alternative<gate::Released>(o)) return std::nullopt;
    if (std::holds_alternative<gate::Consumed>(o)) return taken(s);
    return std::visit(
        [&](auto& v) -> KeyEffects {
          using V = std::decay_t<decltype(v)>;
          // These two outcomes have returned above, but the visitor must compile for each
          // alternative and neither can become a CardAnswer.
          if constexpr (std::is_same_v<V, gate::Consumed> || std::is_same_v<V, gate::Released>)
            return {};
          else
            return answer(s, std::move(v));
        },
        o);
  }
  return std::nullopt;
}

KeyEffects enter_key(TuiState& s, const std::vector<CompletionRow>& rows, size_t sel, Instant now) {
  // A waiting card blocks both messages and commands; the typed text stays in the input.
  if (!s.cards.empty()) {
    flash(s, "응답을 기다리는 카드가 있습니다 · Tab 으로 카드로 이동해 응답합니다", kNoticeError,
          now);
    return {};
  }
  const std::string typed = input::text(s.input);
  if (!rows.empty()) {
    // The text runs as typed when it is a listed name or has a blank in it, as a command with
    // arguments does. Otherwise the selected row replaces it: "/mo" can run "/model".
    std::string run = completion_names_contain(rows, utf8::trim(typed)) || has_blank(typed)
                          ? typed
                          : rows[sel].name;
    // Copied out before run is moved into the history.
    std::string line(utf8::trim(run));
    input::push_history(s.input, std::move(run));
    input::clear(s.input);
    s.completion_sel = 0;
    return {effect::RunSlashCommand{std::move(line)}};
  }
  const std::string_view trimmed = utf8::trim(typed);
  if (trimmed.empty()) return {};
  if (!trimmed.starts_with('/')) return {effect::SubmitMessage{std::string(trimmed)}};
  std::string line(trimmed);
  input::push_history(s.input, line);
  input::clear(s.input);
  return {effect::RunSlashCommand{std::move(line)}};
}

void tab_key(TuiState& s, const std::vector<CompletionRow>& rows, size_t sel) {
  if (!rows.empty()) {
    // The name replaces the whole input; the blank after it leaves room for arguments.
    input::set_text(s.input, rows[sel].name + " ");
    return;
  }
  const std::vector<std::string> suggestions = follow_up_suggestions(s);
  // Also keeps the modulo below from dividing by zero. With two suggestions, counts 0, 1, 2 pick
  // the first, the second and the first again.
  if (suggestions.empty()) return;
  const std::string typed = input::text(s.input);
  // Text that is not one of the suggestions is the user's own and is not overwritten.
  if (!typed.empty() &&
      std::find(suggestions.begin(), suggestions.end(), typed) == suggestions.end())
    return;
  input::set_text(s.input, suggestions[s.followup_tab % suggestions.size()]);
  ++s.followup_tab;
}

void char_key(TuiState& s, const KeyEvent& key, Instant now) {
  PromptInput& in = s.input;
  const bool ctrl = has(key, km::kCtrl);
  if (is_ctrl_char(key, U'j')) {
    input::insert(in, U'\n');
    return;
  }
  // Alt+1 is the first suggestion. Alt+0 and numbers past the end change nothing, and the digit is
  // not typed either.
  if (has(key, km::kAlt) && key.ch >= U'0' && key.ch <= U'9') {
    const size_t n = key.ch - U'0';
    if (n == 0) return;
    const std::vector<std::string> suggestions = follow_up_suggestions(s);
    if (n <= suggestions.size()) input::set_text(in, suggestions[n - 1]);
    return;
  }
  if (key.ch == U'?' && !ctrl) {
    if (input::empty(in)) {
      refresh_skills(s, now);
      s.overlay = HelpOverlay{};
      s.help_by_question_mark = true;
    } else {
      input::insert(in, U'?');
    }
    return;
  }
  // A Ctrl combination never inserts its letter; those without an editing action are dropped.
  if (ctrl) {
    switch (ascii_lower(key.ch)) {
      case U'a':
        input::line_start(in);
        break;
      case U'e':
        input::line_end(in);
        break;
      case U'k':
        input::kill_to_line_end(in);
        break;
      case U'u':
        input::kill_to_line_start(in);
        break;
      case U'w':
        input::kill_word_back(in);
        break;
      default:
        break;
    }
    return;
  }
  input::insert(in, key.ch);
  // The completion list depends on the text, so an old row number would point at another command.
  s.completion_sel = 0;
}

KeyEffects editor_key(TuiState& s, const KeyEvent& key, Instant now) {
  PromptInput& in = s.input;
  const std::string before = input::text(in);
  // The skills are refreshed before the completions are built from them. The text is the one
  // before this key, so a '/' about to be typed into an empty input is tested separately.
  if (before.starts_with('/') || (before.empty() && key_is(key, KeyEvent{KeyCode::Char, U'/'})))
    refresh_skills(s, now);
  const std::vector<CompletionRow> rows = slash_completions(s);
  const size_t last = rows.empty() ? 0 : rows.size() - 1;
  // The stored row can be past the end of a list that has shrunk: 7 with two rows becomes 1.
  const size_t sel = std::min(s.completion_sel, last);

  switch (key.code) {
    case KeyCode::Enter:
      if (has(key, km::kShift | km::kCtrl | km::kAlt)) {
        input::insert(in, U'\n');
        return {};
      }
      return enter_key(s, rows, sel, now);
    case KeyCode::Backspace:
      input::backspace(in);
      s.completion_sel = 0;
      break;
    case KeyCode::Left:
      input::left(in);
      break;
    case KeyCode::Right:
      input::right(in);
      break;
    case KeyCode::Up:
      // The completion list has first claim on Up and Down. The history is reached only from the
      // first or last line, so that the keys can still move within a text of several lines.
      if (!rows.empty())
        s.completion_sel = sel > 0 ? sel - 1 : 0;
      else if (input::on_first_line(in))
        input::history_prev(in);
      else
        input::line_up(in);
      break;
    case KeyCode::Down:
      if (!rows.empty())
        s.completion_sel = std::min(sel + 1, last);
      else if (input::on_last_line(in))
        input::history_next(in);
      else
        input::line_down(in);
      break;
    case KeyCode::Home:
      input::line_start(in);
      break;
    case KeyCode::End:
      input::line_end(in);
      break;
    case KeyCode::Tab:
      tab_key(s, rows, sel);
      break;
    case KeyCode::Delete:
      input::delete_forward(in);
      break;
    case KeyCode::Char:
      char_key(s, key, now);
      break;
    default:
      break;
  }
  return {};
}

KeyEffects dispatch(TuiState& s, const KeyEvent& key, const KeyContext& ctx) {
  if (has(key, km::kCtrl)) {
    if (is_ctrl_char(key, U'c')) {
      on_ctrl_c(s, ctx.now);
      return {};
    }
    // With an overlay open, Ctrl+D is not special and goes to the overlay like another key.
    if (is_ctrl_char(key, U'd') && input::empty(s.input) && !overlay_open(s)) {
      s.quit = true;
      return {};
    }
  }
  if (overlay_open(s)) return overlay_key(s, key, ctx);
  if (std::optional<KeyEffects> fx = screen_key(s, key, ctx.now)) return std::move(*fx);
  if (!s.cards.empty())
    if (std::optional<KeyEffects> fx = card_key(s, key, ctx.now)) return std::move(*fx);
  // Reached with a card waiting only when the card let Esc go. A running turn is stopped before a
  // slash line is cleared, and other drafts are kept.
  if (key.code == KeyCode::Esc) {
    if (s.busy())
      stop_turn(s, ctx.now);
    else if (input::text(s.input).starts_with('/'))
      input::clear(s.input);
    return {};
  }
  return editor_key(s, key, ctx.now);
}

}  // namespace

KeyEffects handle_key(TuiState& state, const KeyEvent& key, const KeyContext& context) {
  state.key_taken_by_card = false;
  KeyEffects fx = dispatch(state, key, context);
  state.last_key_at = context.now;
  // The key went elsewhere, so a choice half made on the card must not survive it. This also
  // covers keys used by an overlay or for scrolling the transcript.
  if (!state.cards.empty() && !state.key_taken_by_card) {
    if (gate::Gate* g = gate_of(state.cards.front())) {
      g->last_key_at = context.now;
      gate::reset_choice(*g);
    }
  }
  return fx;
}

void stop_turn(TuiState& state, Instant now) {
  if (!state.turn_stop) return;
  state.turn_stop->exchange(true);
  // Walks back from the newest entry and marks the first live turn it meets; an older entry that
  // still looks live is left alone.
  for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
    TurnEntry* turn = std::get_if<TurnEntry>(&*it);
    if (turn && is_live_state(turn->state)) {
      turn->cancel_requested = true;
      break;
    }
  }
  flash(state, "중지하는 중입니다. 끝내려면 Ctrl+C 를 한 번 더 누릅니다", kNoticePlain, now);
}

bool key_is(const KeyEvent& key, const KeyEvent& other) {
  if (key.code != other.code) return false;
  // Character and function keys carry their value in ch, so F2 and F3 differ; for other codes ch
  // says nothing.
  if (key.code == KeyCode::Char || key.code == KeyCode::F) return key.ch == other.ch;
  return true;
}

}  // namespace tui
