// What a key does to a card's choice list.
//   CardKey: the key as the card sees it: a character, Enter, Esc,
//     Backspace, Up, Down, Tab, or Other (a key with Ctrl or Alt, an Enter
//     with a modifier, and every key the card has no use for).
//   handle_key: a question card's outcome: a chosen row, a typed text,
//     Nothing (Esc, or Enter on an empty typed text), Consumed (the card used
//     the key), or Released (the card let go of the focus; the key belongs
//     to the input box).
//   handle_approval_key: the same for an approval card, whose chosen rows
//     are allow once, allow and save the rule, or reject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "tui/gate/gate.h"
#include "tui/state/instant.h"

namespace tui::gate {

enum class CardKeyCode : uint8_t { Char, Enter, Esc, Backspace, Up, Down, Tab, Other };

struct CardKey {
  CardKeyCode code = CardKeyCode::Other;
  char32_t ch = 0;  // for Char
  bool operator==(const CardKey&) const = default;
};

struct Chosen {
  size_t row = 0;
  bool operator==(const Chosen&) const = default;
};
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct Consumed {
  bool operator==(const Consumed&) const = default;
};
struct Released {
  bool operator==(const Released&) const = default;
};
struct AllowOnce {
  bool operator==(const AllowOnce&) const = default;
};
struct AllowAndSave {
  bool operator==(const AllowAndSave&) const = default;
};
struct Reject {
  bool operator==(const Reject&) const = default;
};

using GateOutcome = std::variant<Chosen, Text, Nothing, Consumed, Released>;
using ApprovalOutcome = std::variant<AllowOnce, AllowAndSave, Reject, Text, Consumed, Released>;

GateOutcome handle_key(Gate& gate, Instant now, const CardKey& key);
ApprovalOutcome handle_approval_key(ApprovalGate& gate, Instant now, const CardKey& key);

}  // namespace tui::gate
