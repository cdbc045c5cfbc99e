#include "tui/gate/keys.h"

namespace tui::gate {

// The guard that decides when a key may answer a card is not in this build
// yet: a card lets go of every key, says so, and the key goes to the input
// box. Nothing is ever chosen on the user's behalf.
namespace {
constexpr std::string_view kNotBuilt =
    "카드를 키로 고르는 기능은 아직 이 빌드에 들어 있지 않습니다";
}

GateOutcome handle_key(Gate& gate, Instant now, const CardKey&) {
  gate.last_key_at = now;
  gate.message = kNotBuilt;
  return Released{};
}

ApprovalOutcome handle_approval_key(ApprovalGate& gate, Instant now, const CardKey&) {
  gate.gate.last_key_at = now;
  gate.gate.message = kNotBuilt;
  return Released{};
}

}  // namespace tui::gate
