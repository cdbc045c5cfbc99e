/*
 * Checks the row order for all four combinations of the two flags, comparing whole lists so that a
 * missing, extra or misplaced row fails.
 */
#include "tui/gate/option_codes.h"

#include <gtest/gtest.h>

namespace tui::gate {
namespace {

TEST(ApprovalOptionCodes, OrderByDefaultAndRuleSaving) {
  using C = ApprovalChoice;
  struct Case {
    bool save, default_no;
    std::vector<C> codes;
  };
  const Case cases[] = {
      {true, true, {C::Reject, C::AllowOnce, C::AllowAndSave, C::OtherInstruction}},
      {true, false, {C::AllowOnce, C::AllowAndSave, C::Reject, C::OtherInstruction}},
      {false, true, {C::Reject, C::AllowOnce, C::OtherInstruction}},
      {false, false, {C::AllowOnce, C::Reject, C::OtherInstruction}},
  };
  // A failure prints the two flags, save first and then default_no, to tell which case broke.
  for (const auto& c : cases)
    EXPECT_EQ(approval_option_codes(c.save, c.default_no), c.codes) << c.save << c.default_no;
}

}  // namespace
}  // namespace tui::gate
