#include "tui/keys/perform.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(PerformKeyEffects, WorkNotInThisBuildSaysSoInsteadOfPretending) {
  TuiState s;
  const Instant now = Instant(std::chrono::seconds(9));
  perform_all(s, {effect::SubmitMessage{"안녕"}}, now);
  ASSERT_TRUE(s.notice.has_value());
  EXPECT_EQ(*s.notice, "메시지 보내기는 아직 이 빌드에 들어 있지 않습니다");
  EXPECT_EQ(s.notice_level, kNoticeError);
  EXPECT_EQ(s.notice_at, now);

  TuiState quiet;  // a memo that could not be saved is never reported
  perform_all(quiet, {effect::SaveMemo{}}, now);
  EXPECT_EQ(quiet.notice, std::nullopt);
}

}  // namespace
}  // namespace tui
