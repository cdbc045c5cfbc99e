#include "tui/keys/perform.h"

#include <gtest/gtest.h>

#include "tui/cards/card.h"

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

TEST(PerformKeyEffects, AnAnswerGoesToTheFrontCard) {
  TuiState s;
  s.namespace_id = 4;
  s.cards.push_back(new_card(true, 9, *remote::json::parse(R"({"options":["가","나"]})")));
  const Instant now = Instant(std::chrono::seconds(9));
  perform_all(s, {effect::AnswerCard{gate::Chosen{1}}}, now);
  EXPECT_TRUE(s.cards.empty()) << "the card left the queue with its answer";
  EXPECT_EQ(s.notice, "응답: 보냈습니다");
}

}  // namespace
}  // namespace tui
