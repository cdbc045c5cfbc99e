/*
 * Feeds literal JSON to both readers and checks the records that come out. The progress tests run
 * at a fixed instant, so phase starts can be compared exactly. The turn test covers a complete
 * turn, one with mistyped members, and a goal turn.
 */
#include "tui/gate/turn_json.h"

#include <gtest/gtest.h>

namespace tui::gate {
namespace {

using remote::json::Value;
using std::chrono::milliseconds;

// The literals must be valid JSON, since the result is unwrapped without a fallback.
Value parse(std::string_view text) {
  return remote::json::parse(text).value();
}

// One hour past the clock's epoch leaves room to subtract the "at" values used here without going
// below it.
const Instant kNow = Instant(std::chrono::hours(1));

// Folds the objects into one fresh record in the order given, all at the same instant.
LiveProgress applied(std::initializer_list<std::string_view> objects) {
  LiveProgress p;
  for (std::string_view o : objects) apply_progress(p, parse(o), kNow);
  return p;
}

TEST(ApplyProgress, TextResetThenAppend) {
  // The reset sets "a"; the second object has no "op", so its "b" is appended.
  EXPECT_EQ(applied({R"({"text":{"op":"reset","s":"a"}})", R"({"text":{"s":"b"}})"}).text, "ab");
  EXPECT_EQ(applied({R"({"text":{"s":"a"}})", R"({"text":{"op":"reset","s":5}})"}).text, "")
      << "a reset without a text empties it";
  EXPECT_EQ(applied({R"({"text":"loose"})"}).text, "") << "only an object counts";
}

TEST(ApplyProgress, ANewStepClearsWhatTheOldOneShowed) {
  // The second object carries only a step and a text, so the other fields can be empty only
  // because the step change cleared them.
  const LiveProgress p = applied({
      R"({"step":1,"phase":"읽는 중","text":{"s":"x"},"call":{"name":"read","path":"a.rs"},
          "think":{"chars":40}})",
      R"({"step":2,"text":{"s":"y"}})",
  });
  EXPECT_EQ(p.step, 2u);
  EXPECT_EQ(p.phase, "");
  EXPECT_EQ(p.text, "y");
  EXPECT_EQ(p.call, std::nullopt);
  EXPECT_EQ(p.phase_started, std::nullopt);
  EXPECT_EQ(p.think_chars, 0u);

  const LiveProgress same =
      applied({R"({"step":1,"text":{"s":"x"}})", R"({"step":1,"text":{"s":"y"}})"});
  EXPECT_EQ(same.text, "xy") << "the same step keeps what it had";
  EXPECT_EQ(applied({R"({"step":-3,"text":{"s":"x"}})"}).step, 0u) << "a negative step counts as 0";
}

TEST(ApplyProgress, PhaseClockCallThinkAndEnd) {
  LiveProgress p = applied({R"({"phase":"검색","at":1500,"think":{"chars":12},
                              "call":{"name":"grep","path":7},"end":true})"});
  EXPECT_EQ(p.phase, "검색");
  EXPECT_EQ(p.phase_started, kNow - milliseconds(1500));
  EXPECT_EQ(p.think_chars, 12u);
  // The path is a number, not a string, so it reads as empty while the name is kept.
  EXPECT_EQ(p.call, (ToolCall{"grep", ""}));
  EXPECT_TRUE(p.end);

  // The same phase again keeps its start; "end" not true clears the mark.
  apply_progress(p, parse(R"({"phase":"검색","at":0,"think":{"chars":-1},"end":1})"), kNow);
  // Had the repeated phase restarted the clock, its "at" of 0 would have moved the start to kNow.
  EXPECT_EQ(p.phase_started, kNow - milliseconds(1500));
  EXPECT_EQ(p.think_chars, 0u);
  EXPECT_FALSE(p.end);

  apply_progress(p, parse(R"({"phase":"쓰기","at":"soon"})"), kNow);
  EXPECT_EQ(p.phase_started, kNow) << "an unreadable \"at\" counts as 0";
}

TEST(TurnEntryFromJson, ReadsTheTurnLeniently) {
  const TurnEntry e = turn_entry_from_json(parse(
      R"({"id":12,"text":"안녕","created_by":"kim","state":"done","answer":{"summary":"끝"}})"));
  EXPECT_EQ(e.id, 12u);
  EXPECT_EQ(e.text, "안녕");
  EXPECT_EQ(e.created_by, "kim");
  EXPECT_EQ(e.state, "done");
  EXPECT_EQ(*e.answer, parse(R"({"summary":"끝"})"));
  EXPECT_TRUE(e.steps.empty());

  const TurnEntry odd = turn_entry_from_json(parse(R"({"id":1.5,"text":3})"));
  EXPECT_EQ(odd.id, 0u);
  EXPECT_EQ(odd.text, "");
  // Without an "answer" member the field still holds a value, a JSON null, so dereferencing it is
  // valid.
  EXPECT_TRUE(odd.answer->is_null());

  const TurnEntry goal = turn_entry_from_json(parse(
      R"({"id":3,"text":"/goal 빌드","options":{"goal":{"kind":"continue","round":2,"max":5}}})"));
  EXPECT_EQ(goal.text, "목표 이어 가기 2/5") << "a goal turn shows its progress text";
}

}  // namespace
}  // namespace tui::gate
