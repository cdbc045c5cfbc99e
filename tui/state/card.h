// A card the user must answer on the full screen: a command approval or a
// question that the agent raised during a run, or a pick card (upload
// consent, project choice) built from a turn's actions. A card has exactly
// one of the two gates: `approval_gate` on approval cards, `question_gate`
// on question cards. Several-question asks keep their questions and the
// answers given so far; `ask` then holds the current question. `arrived_at`
// is when the card was built (its count-down starts there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "tui/gate/gate.h"
#include "tui/state/instant.h"

namespace tui {

struct Card {
  std::optional<gate::ApprovalGate> approval_gate;
  std::optional<gate::Gate> question_gate;
  std::vector<remote::json::Value> questions;
  std::vector<std::vector<std::string>> answers;
  remote::json::Value ask;
  uint64_t id = 0;
  Instant arrived_at{};
  size_t scroll = 0;  // rows of the card text scrolled away
  size_t question_index = 0;
  bool is_question = false;
  bool read_to_end = false;
  bool sending = false;
  bool returned = false;
  bool default_no_after_failure = false;
};

}  // namespace tui
