/*
 * Appends the rows in display order; Reject is pushed at one of two places, so it appears exactly
 * once whichever way the card defaults.
 */
#include "tui/gate/option_codes.h"

namespace tui::gate {

std::vector<ApprovalChoice> approval_option_codes(bool can_save_rule, bool default_no) {
  std::vector<ApprovalChoice> codes;
  if (default_no) codes.push_back(ApprovalChoice::Reject);
  codes.push_back(ApprovalChoice::AllowOnce);
  if (can_save_rule) codes.push_back(ApprovalChoice::AllowAndSave);
  if (!default_no) codes.push_back(ApprovalChoice::Reject);
  codes.push_back(ApprovalChoice::OtherInstruction);
  return codes;
}

}  // namespace tui::gate
