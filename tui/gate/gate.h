// The choice list of a card and its guard against early key presses.
//   Gate: the highlighted row, the default row, the row that opens typed
//     text, the typed text, when the card was shown, got the focus and last
//     moved, the last refusal message, the row count and the mode:
//     0 an approval that defaults to allowing, 1 an ordinary question,
//     2 no number keys (an approval that defaults to No, a question that
//     must be answered or is a scope question, unless it is a pick card).
//   ApprovalGate: a gate with the approval choice of each row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/state/instant.h"

namespace tui::gate {

enum class ApprovalChoice : uint8_t {
  AllowOnce = 0,
  AllowAndSave = 1,
  Reject = 2,
  OtherInstruction = 3,
};

inline constexpr uint8_t kModeAllowByDefault = 0;
inline constexpr uint8_t kModeQuestion = 1;
inline constexpr uint8_t kModeNoNumbers = 2;

struct Gate {
  std::optional<size_t> selected;
  std::optional<size_t> default_row;
  std::optional<size_t> free_text;
  std::string text;  // at most 500 characters
  Instant shown_at{};
  std::optional<Instant> last_key_at;
  std::optional<Instant> focused_at;  // present while the card holds the focus
  std::optional<Instant> moved_at;
  std::optional<std::string_view> message;  // a fixed text
  size_t count = 0;                         // rows, the free-text row included
  bool marked_by_digit = false;
  bool text_mode = false;
  uint8_t mode = kModeQuestion;
};

struct ApprovalGate {
  Gate gate;
  std::vector<ApprovalChoice> codes;  // in display order
};

}  // namespace tui::gate
