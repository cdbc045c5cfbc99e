#include "client/device/challenge.h"

#include <gtest/gtest.h>

namespace remote::device {
namespace {

TEST(ChallengeText, FourLinesWithoutFinalLineFeed) {
  const std::string text = challenge_text("AB12", "김철수", "ff00");
  EXPECT_EQ(text, std::string(kChallengeLabel) + "\nAB12\n김철수\nff00");
  EXPECT_EQ(kChallengeLabel.size(), 17u);
  for (char c : kChallengeLabel) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << c;
}

TEST(DaclGrantsOthers, Table) {
  const struct {
    const char* sddl;
    bool grants;
  } cases[] = {
      {"D:P(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)", false},
      {"D:P(A;;FA;;;SY)(A;;FR;;;BU)", true},
      {"D:(A;OICI;0x1200a9;;;wd)", true},          // lower-case alias
      {"D:(OA;;FR;;;S-1-5-11)", true},             // object allow entry
      {"D:(A;;FR;;;s-1-5-32-546)", true},          // guests by SID
      {"D:(D;;FA;;;WD)(A;;FA;;;SY)", false},       // a deny entry never counts
      {"D:(A;;;;;WD)", false},                     // no rights
      {"D:(A;;FR;;)", false},                      // too few fields
      {"D:(A;;FR;;;S-1-5-21-9-9-9-1002)", false},  // another named account
      {"O:BAG:WDD:P(A;;FA;;;SY)", false},          // owner and group are not entries
      {"(A;;FA;;;WD)", false},                     // no "D:" at all
      {"D:P(A;;FR;;;BU)S:(AU;SA;FA;;;WD)", true},
  };
  for (const auto& c : cases) EXPECT_EQ(dacl_grants_others(c.sddl), c.grants) << c.sddl;
}

}  // namespace
}  // namespace remote::device
