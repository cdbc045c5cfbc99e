// The rows of a command-approval card in display order: a card that
// defaults to No puts Reject first (Reject, AllowOnce, AllowAndSave,
// OtherInstruction), any other card AllowOnce first (AllowOnce,
// AllowAndSave, Reject, OtherInstruction); AllowAndSave only when a rule
// can be saved.
#pragma once

#include <vector>

#include "tui/gate/gate.h"

namespace tui::gate {

std::vector<ApprovalChoice> approval_option_codes(bool can_save_rule, bool default_no);

}  // namespace tui::gate
