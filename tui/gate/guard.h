// The card's guard against keys that were meant for the prompt: keys typed
// just before the card appeared, keys in a fast burst, a number typed as
// part of a sentence, an Enter pressed right after the selection moved. A
// refused key makes the card let go of the focus; the key handler then
// passes the same key on to the input box.
//
//   Gate g = gate::new_gate(now, 3, 0, 2, gate::kModeQuestion);
//   GateOutcome o = gate::handle_key(g, now, {CardKeyCode::Enter});  // tui/gate/keys.h
//
// Every operation takes the time now, so a test can play a timeline.
//   handle_key, in order: Tab toggles the focus; Esc gives Nothing; without
//     the focus every other key is Released; in text mode characters,
//     Backspace and Enter edit and send the typed text (at most 500
//     characters); only Enter, Up, Down and (unless mode 2) digits can
//     answer, any other key gives up; those are refused when less than 20 ms
//     after the previous key, 800 ms after the card was shown or 800 ms after
//     it took the focus; Up and Down move (giving up at either end); a digit
//     marks a row at least 1 s after the previous key, once; Enter chooses
//     the marked row, but not within 500 ms after the mark moved off the
//     default, and opens text mode on the free-text row.
//   handle_approval_key: the same, with Chosen turned into the row's
//     approval choice (OtherInstruction and unknown rows reject) and Nothing
//     into a rejection, so Esc rejects an approval card even without focus.
//   reshow: a fresh showing; the focus is taken at once only when wanted, in
//     mode 0, and no key came within the last second.
//   is_ready: focused for 800 ms and shown for 800 ms.
//   paste_text: typed-text entry takes a paste (line breaks and tabs as
//     blanks, controls dropped, up to 500 characters); otherwise the card
//     lets go and the paste belongs to the input box.
//   reset_choice: the focus released, the selection back on the default,
//     no move mark, no digit mark.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/gate/gate.h"
#include "tui/gate/keys.h"
#include "tui/state/instant.h"

namespace tui::gate {

inline constexpr std::string_view kEarlyPressMessage =
    "너무 일찍 눌러 카드가 손을 놓았습니다 · 조금 뒤 Tab 으로 다시 와서 고릅니다";
inline constexpr size_t kMaxTypedChars = 500;

Gate new_gate(Instant now, size_t count, std::optional<size_t> default_row,
              std::optional<size_t> free_text, uint8_t mode);
ApprovalGate new_approval_gate(Instant now, bool can_save_rule, bool default_no);

void move_selection(Gate& g, int step);
void reshow(Gate& g, Instant now, std::optional<Instant> last_key, bool want_focus);
bool is_ready(const Gate& g, Instant now);
bool paste_text(Gate& g, Instant now, std::string_view text);
void reset_choice(Gate& g);

// now - earlier, never below zero.
inline Clock::duration elapsed_since(Instant now, Instant earlier) {
  return now > earlier ? now - earlier : Clock::duration::zero();
}

}  // namespace tui::gate
