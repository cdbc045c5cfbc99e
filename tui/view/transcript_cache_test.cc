#include "tui/view/transcript_cache.h"

#include <gtest/gtest.h>

#include "tui/view/test_view.h"
#include "tui/view/transcript.h"

namespace tui::view {
namespace {

TurnEntry finished(uint64_t id, std::string_view answer) {
  TurnEntry t;
  t.text = "질문 " + std::to_string(id);
  t.created_by = "kim";
  t.state = "done";
  t.id = id;
  t.steps = {Step{"read", "a.rs"}, Step{"said", "답 **" + std::to_string(id) + "**"}};
  t.answer = SharedJson(testing::parse(answer));
  return t;
}

class CacheTest : public ::testing::Test {
 protected:
  // The cache's lines, checked against a fresh layout of the same frame.
  size_t frame() {
    const ViewContext c = ctx.get();
    const auto& cached = cache.lines(entries, c);
    const Lines fresh = transcript_lines(entries, c);
    EXPECT_EQ(cached.size(), fresh.size());
    for (size_t i = 0; i < std::min(cached.size(), fresh.size()); ++i)
      EXPECT_EQ(*cached[i], fresh[i]) << "line " << i;
    return cache.laid_out();
  }

  testing::Ctx ctx;
  TranscriptCache cache;
  std::vector<TranscriptEntry> entries = {
      NoticeEntry{"열었습니다", 2},
      finished(1, R"({"summary":"하나","model":"m1"})"),
      finished(2, R"({"summary":"둘","actions":[{"kind":"analyze","status":"done","run_id":9}]})"),
      finished(3, R"({"summary":"셋","follow_ups":["다음"]})"),
  };
};

TEST_F(CacheTest, LaysOutOnlyWhatChanged) {
  ctx.last_turn_id = 3;
  EXPECT_EQ(frame(), 4u);
  EXPECT_EQ(frame(), 0u);  // nothing changed

  // A new live turn, then its steps: only that turn, on every frame.
  TurnEntry live;
  live.text = "새 질문";
  live.state = "sending";
  entries.push_back(live);
  ctx.last_turn_id = 0;  // the live turn has no id yet: turn 3 loses its follow-ups
  EXPECT_EQ(frame(), 2u);
  auto& running = std::get<TurnEntry>(entries.back());
  running.state = "running";
  running.steps.push_back(Step{"grep", "fn main"});
  running.progress = LiveProgress{.phase = "text", .text = "쓰는 중"};
  EXPECT_EQ(frame(), 1u);
  EXPECT_EQ(frame(), 1u);

  // The spinner and the run table matter to the turn with actions only.
  ctx.spinner = "⠙";
  EXPECT_EQ(frame(), 2u);
  ctx.runs[9] = RunState{"completed", 3000, ""};
  EXPECT_EQ(frame(), 2u);

  // A model list that names the model anew changes its turn's model line.
  ctx.model_prefix = "모델 ";
  EXPECT_EQ(frame(), 2u);
  EXPECT_EQ(frame(), 1u);
}

TEST_F(CacheTest, ReplacedAnswersExpandedTurnsAndRemovedEntries) {
  EXPECT_EQ(frame(), 4u);
  auto& second = std::get<TurnEntry>(entries[2]);
  second.answer = SharedJson(testing::parse(R"({"summary":"바뀐 답"})"));
  EXPECT_EQ(frame(), 1u);
  std::get<TurnEntry>(entries[1]).expanded = true;
  EXPECT_EQ(frame(), 1u);
  entries.erase(entries.begin());  // a reopened conversation: every entry moves up
  frame();
  entries.clear();
  EXPECT_EQ(frame(), 0u);
  EXPECT_TRUE(cache.lines(entries, ctx.get()).empty());
}

TEST_F(CacheTest, NewWidthOrThemeLaysOutEverything) {
  frame();
  ctx.width = 59;
  EXPECT_EQ(frame(), 4u);
  ctx.theme = testing::plain_theme();
  EXPECT_EQ(frame(), 4u);
  EXPECT_EQ(frame(), 0u);
}

}  // namespace
}  // namespace tui::view
