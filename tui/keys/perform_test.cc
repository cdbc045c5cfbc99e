#include "tui/keys/perform.h"

#include <gtest/gtest.h>

#include "tui/cards/card.h"

namespace tui {
namespace {

TEST(PerformKeyEffects, WorkNotInThisBuildSaysSoInsteadOfPretending) {
  TuiState s;
  const Instant now = Instant(std::chrono::seconds(9));
  perform_all(s, {effect::SetMode{remote::Mode::Auto}}, now);
  ASSERT_TRUE(s.notice.has_value());
  EXPECT_EQ(*s.notice, "실행 권한 바꾸기는 아직 이 빌드에 들어 있지 않습니다");
  EXPECT_EQ(s.notice_level, kNoticeError);
  EXPECT_EQ(s.notice_at, now);
}

TEST(PerformKeyEffects, AMessageWithoutAProjectOpensThePicker) {
  TuiState s;
  perform_all(s, {effect::SubmitMessage{"안녕"}}, Instant(std::chrono::seconds(9)));
  EXPECT_EQ(s.notice, "프로젝트를 먼저 고릅니다");
  const Picker* picker = std::get_if<Picker>(&s.overlay);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->kind, PickerKind::Project);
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
