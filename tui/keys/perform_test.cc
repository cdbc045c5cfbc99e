/*
 * Runs effects through perform_all on a fresh TuiState and checks what they leave there: the
 * notice, the overlay, the cards, the model. The time is a fixed Instant, so no test depends on
 * the clock. Tests that can touch the configuration point ORVO_CONFIG_DIR at a temporary folder
 * first.
 */
#include "tui/keys/perform.h"

#include <gtest/gtest.h>

#include "testing/process.h"
#include "testing/scoped_env.h"
#include "tui/cards/card.h"

namespace tui {
namespace {

TEST(PerformKeyEffects, AMemoThatCannotBeSavedIsNeverReported) {
  testing_support::TempDir config;
  // A configuration "folder" that is a file: the memo cannot be written.
  testing_support::ScopedEnv env({{"ORVO_CONFIG_DIR", config.write("not-a-folder", "x")}});
  // The notice starts out empty, so nullopt afterwards shows that the failed save wrote nothing to
  // it.
  TuiState quiet;
  perform_all(quiet, {effect::SaveMemo{}}, Instant(std::chrono::seconds(9)));
  EXPECT_EQ(quiet.notice, std::nullopt);
}

// With no project in the state, submitting text leads to a project picker in the overlay.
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

TEST(PerformKeyEffects, SlashLinesModelsAndModesReachTheirCommands) {
  // The folder is declared before the variable that names it, so the variable is put back before
  // the folder goes.
  testing_support::TempDir config;
  testing_support::ScopedEnv env({{"ORVO_CONFIG_DIR", config.path()}});
  TuiState s;
  const Instant now = Instant(std::chrono::seconds(9));
  perform_all(s, {effect::RunSlashCommand{"/details"}, effect::SetModel{"small"}}, now);
  EXPECT_TRUE(s.details_open);
  EXPECT_EQ(s.model, "small");
  // SetModel changes both the running model and the one in the memo.
  EXPECT_EQ(s.memo.model, "small");
  perform_all(s, {effect::SetMode{remote::Mode::Auto}}, now);
  EXPECT_EQ(s.notice, "로컬 러너가 연결되어 있지 않습니다");
}

}  // namespace
}  // namespace tui
