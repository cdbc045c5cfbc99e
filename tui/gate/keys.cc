/*
 * Turns key presses and pastes into outcomes for the card's owner, changing the gate on the way.
 * handle_key stamps the time, deals with Tab, Esc, a missing focus and text mode, and only then
 * applies the timing limits and the per-key rules. Failed checks end in give_up or refuse, which
 * both release the focus. handle_approval_key wraps the same path and maps its result to an
 * approval.
 */
#include "tui/gate/keys.h"

#include "base/utf8.h"
#include "tui/gate/guard.h"

namespace tui::gate {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBurst{20};
// is_ready in guard.cc holds its own 800 ms; change both together, or it will disagree with what
// handle_key accepts.
constexpr milliseconds kSettle{800};
constexpr milliseconds kDigitPause{1000};
constexpr milliseconds kMoveSettle{500};

// False when there is no earlier time. The limit itself is outside: 800 ms after an 800 ms limit
// passes, 799 does not.
bool within(std::optional<Instant> earlier, Instant now, milliseconds limit) {
  return earlier && elapsed_since(now, *earlier) < limit;
}

// What typed text takes: no C0 control, no DEL or C1 control.
bool printable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

void drop_last_char(std::string& s) {
  // On an empty string size() - 1 would wrap round to a huge index.
  if (!s.empty()) s.erase(utf8::char_start(s, s.size() - 1));
}

GateOutcome give_up(Gate& g) {
  reset_choice(g);
  return Released{};
}

GateOutcome refuse(Gate& g) {
  reset_choice(g);
  g.message = kEarlyPressMessage;
  return Released{};
}

// Starts the wait before Enter, or cancels it on the default row: with default 0, Down starts it
// and Up back to row 0 ends it. Without a default each move starts it.
void mark_move(Gate& g, Instant now) {
  if (g.default_row && g.selected == g.default_row) {
    g.moved_at.reset();
  } else {
    g.moved_at = now;
  }
}

GateOutcome text_mode_key(Gate& g, const CardKey& key) {
  switch (key.code) {
    case CardKeyCode::Char:
      if (printable(key.ch) && utf8::length(g.text) < kMaxTypedChars) utf8::append(g.text, key.ch);
      return Consumed{};
    case CardKeyCode::Enter: {
      const std::string_view trimmed = utf8::trim(g.text);
      // On an approval card this Nothing becomes a rejection.
      if (trimmed.empty()) return Nothing{};
      return Text{std::string(trimmed)};
    }
    case CardKeyCode::Backspace:
      drop_last_char(g.text);
      return Consumed{};
    default:
      return Consumed{};
  }
}

bool is_digit_key(const CardKey& key) {
  return key.code == CardKeyCode::Char && key.ch >= U'0' && key.ch <= U'9';
}

}  // namespace

GateOutcome handle_key(Gate& g, Instant now, const CardKey& key) {
  // Read before it is overwritten; otherwise each key would seem to follow itself by 0 ms and
  // count as a burst.
  const std::optional<Instant> previous = g.last_key_at;
  g.last_key_at = now;

  if (key.code == CardKeyCode::Tab) {
    g.message.reset();
    // Has to be read before reset_choice clears focused_at, or Tab could never release the focus.
    const bool had_focus = g.focused_at.has_value();
    reset_choice(g);
    if (!had_focus) g.focused_at = now;
    return Consumed{};
  }
  if (key.code == CardKeyCode::Esc) return Nothing{};
  if (!g.focused_at) return Released{};
  // Placed ahead of the timing checks so that fast typing is not refused as a burst.
  if (g.text_mode) return text_mode_key(g, key);

  const bool answering = key.code == CardKeyCode::Enter || key.code == CardKeyCode::Up ||
                         key.code == CardKeyCode::Down ||
                         (is_digit_key(key) && g.mode != kModeNoNumbers);
  if (!answering) return give_up(g);

  if (within(previous, now, kBurst) || within(g.shown_at, now, kSettle) ||
      within(g.focused_at, now, kSettle)) {
    return refuse(g);
  }

  switch (key.code) {
    case CardKeyCode::Up:
    case CardKeyCode::Down: {
      g.marked_by_digit = false;
      const std::optional<size_t> before = g.selected;
      move_selection(g, key.code == CardKeyCode::Up ? -1 : 1);
      // An unchanged row means the end of the list. With no selection before, landing on row 0 is
      // a move, not an end.
      if (before && g.selected == before) return give_up(g);
      mark_move(g, now);
      return Consumed{};
    }
    case CardKeyCode::Char: {
      // A second digit gives up, so typing "12" never swaps one mark for another. Up, Down or
      // Enter clears the mark.
      if (within(previous, now, kDigitPause) || g.marked_by_digit) return give_up(g);
      const size_t d = key.ch - U'0';
      // d is 0 to 9 here. Testing 0 first keeps d - 1 from wrapping; with 4 rows, '4' gives row 3
      // and '5' gives up.
      if (d == 0 || d - 1 >= g.count) return give_up(g);
      g.selected = d - 1;
      g.marked_by_digit = true;
      mark_move(g, now);
      return Consumed{};
    }
    default:  // Enter
      g.marked_by_digit = false;
      if (within(g.moved_at, now, kMoveSettle)) return refuse(g);
      // Nothing is marked yet, so Enter is swallowed and the card keeps the focus.
      if (!g.selected) return Consumed{};
      if (g.selected == g.free_text) {
        g.text_mode = true;
        return Consumed{};
      }
      return Chosen{*g.selected};
  }
}

// Only the two allowing codes allow; a Chosen row with another code, or outside the codes, falls
// through to the rejection at the end.
ApprovalOutcome handle_approval_key(ApprovalGate& a, Instant now, const CardKey& key) {
  GateOutcome o = handle_key(a.gate, now, key);
  if (std::holds_alternative<Consumed>(o)) return Consumed{};
  if (std::holds_alternative<Released>(o)) return Released{};
  if (Text* t = std::get_if<Text>(&o)) return std::move(*t);
  if (std::holds_alternative<Nothing>(o)) return Reject{};
  const size_t row = std::get<Chosen>(o).row;
  if (row < a.codes.size()) {
    if (a.codes[row] == ApprovalChoice::AllowOnce) return AllowOnce{};
    if (a.codes[row] == ApprovalChoice::AllowAndSave) return AllowAndSave{};
  }
  return Reject{};
}

bool paste_text(Gate& g, Instant now, std::string_view text) {
  g.last_key_at = now;
  // The selection and focus are reset, but text typed earlier stays in g.text.
  if (!g.focused_at || !g.text_mode) {
    reset_choice(g);
    return false;
  }
  size_t count = utf8::length(g.text);
  size_t i = 0;
  while (i < text.size() && count < kMaxTypedChars) {
    char32_t c = utf8::next(text, i);
    if (c == U'\t' || c == U'\n' || c == U'\r') c = U' ';
    // Skipped characters do not count towards the limit. The loop still advances, because
    // utf8::next has already moved i.
    if (!printable(c)) continue;
    utf8::append(g.text, c);
    ++count;
  }
  return true;
}

}  // namespace tui::gate
