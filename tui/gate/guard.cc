/*
 * Builds a card's gate and keeps its selection, focus and timestamps in step while the key handler
 * drives it. A new gate has no focus, so it takes no answer until a Tab or reshow sets focused_at.
 * Both of those paths, like every refusal, go through reset_choice to fall back to the default
 * row.
 */
#include "tui/gate/guard.h"

#include <algorithm>

#include "tui/gate/option_codes.h"

namespace tui::gate {

Gate new_gate(Instant now, size_t count, std::optional<size_t> default_row,
              std::optional<size_t> free_text, uint8_t mode) {
  Gate g;
  g.selected = default_row;
  g.default_row = default_row;
  g.free_text = free_text;
  g.shown_at = now;
  g.count = count;
  g.mode = mode;
  return g;
}

ApprovalGate new_approval_gate(Instant now, bool can_save_rule, bool default_no) {
  ApprovalGate a;
  a.codes = approval_option_codes(can_save_rule, default_no);
  // Rows are looked up by choice because their order depends on both flags: with default_no and no
  // saving, Reject is row 0 and OtherInstruction row 2.
  const auto index_of = [&](ApprovalChoice c) {
    return static_cast<size_t>(std::find(a.codes.begin(), a.codes.end(), c) - a.codes.begin());
  };
  a.gate = new_gate(now, a.codes.size(), default_no ? index_of(ApprovalChoice::Reject) : 0,
                    index_of(ApprovalChoice::OtherInstruction),
                    default_no ? kModeNoNumbers : kModeAllowByDefault);
  return a;
}

void move_selection(Gate& g, int step) {
  if (!g.selected) {
    g.selected = 0;
    return;
  }
  if (g.count == 0) return;
  const size_t last = g.count - 1;
  if (step < 0) {
    g.selected = *g.selected == 0 ? 0 : std::min(*g.selected - 1, last);
  } else {
    // With 4 rows, Down on row 3 gives min(4, 3) = 3; handle_key reads the unchanged row as the
    // end of the list.
    g.selected = std::min(*g.selected + 1, last);
  }
}

void reshow(Gate& g, Instant now, std::optional<Instant> last_key, bool want_focus) {
  g.shown_at = now;
  g.last_key_at = last_key;
  g.message.reset();
  // Has to come before the focus is granted below, since it clears focused_at.
  reset_choice(g);
  const bool quiet = !last_key || elapsed_since(now, *last_key) >= std::chrono::seconds(1);
  if (want_focus && g.mode == kModeAllowByDefault && quiet) g.focused_at = now;
}

bool is_ready(const Gate& g, Instant now) {
  constexpr std::chrono::milliseconds kSettle{800};
  return g.focused_at && elapsed_since(now, *g.focused_at) >= kSettle &&
         elapsed_since(now, g.shown_at) >= kSettle;
}

void reset_choice(Gate& g) {
  g.selected = g.default_row;
  g.moved_at.reset();
  g.marked_by_digit = false;
  g.focused_at.reset();
}

}  // namespace tui::gate
