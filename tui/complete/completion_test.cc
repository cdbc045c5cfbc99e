/*
 * Tests the completion list and the reloading of folder entries. The list tests put entries
 * straight into a TuiState, so they need no folder and depend only on the input, the skills and
 * the cards. The RefreshSkills tests write command files into temporary folders and pass in their
 * own times, so nothing waits for a real clock. Several row indexes assume a command table of 23
 * rows.
 */
#include "tui/complete/completion.h"

#include <gtest/gtest.h>

#include "testing/process.h"
#include "tui/input/input.h"
#include "tui/runner_test_support.h"

namespace tui {
namespace {

using orvo::skills::DotEntry;
using std::chrono::milliseconds;

DotEntry entry(std::string name, std::string description = "", std::string hint = "",
               bool is_skill = false) {
  DotEntry e;
  e.name = std::move(name);
  e.description = std::move(description);
  e.argument_hint = std::move(hint);
  e.is_skill = is_skill;
  return e;
}

std::vector<std::string> names(const std::vector<CompletionRow>& rows) {
  std::vector<std::string> out;
  for (const CompletionRow& r : rows) out.push_back(r.name);
  return out;
}

// Builds the state slash_completions reads: the input line and the loaded skills, with no card
// waiting.
TuiState typing(std::string_view text, std::vector<DotEntry> skills = {}) {
  TuiState s;
  input::set_text(s.input, text);
  s.skills = std::move(skills);
  return s;
}

TEST(SlashCompletions, SlashAloneListsTheTableThenTheFolder) {
  const auto rows = slash_completions(typing("/", {entry("deploy")}));
  // The table fills rows 0 to 22 and the folder entry is row 23, so adding or removing a table
  // command moves these numbers.
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows.front().name, "/new");
  EXPECT_EQ(rows.front().description, "새 대화");
  EXPECT_EQ(rows[22].name, "/open");
  EXPECT_EQ(rows[23].name, "/deploy");
  EXPECT_FALSE(rows[22].entry.has_value());
  EXPECT_TRUE(rows[23].entry.has_value());
}

TEST(SlashCompletions, WhichInputsGetAList) {
  const std::vector<DotEntry> skills = {entry("Deploy", "", "", true), entry("Straße"),
                                        entry("model-check")};
  struct Case {
    std::string input;
    std::vector<std::string> want;
  };
  // For "/Mo" the two table rows come first, in table order and not sorted, and the folder entry
  // follows.
  const Case cases[] = {
      {"/Mo", {"/model", "/mode", "/model-check"}},  // the typed word is compared caselessly
      {"/dep", {"/Deploy"}},                         // the row keeps the folder's capitals
      {"/STRASS", {"/Straße"}},                      // full case folding
      {"/mode ", {}},                                // a blank ends the command word
      {"/mode\tauto", {}},
      {"mode", {}},
      {"", {}},
      {"/zzz", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(slash_completions(typing(c.input, skills))), c.want) << c.input;
}

TEST(SlashCompletions, NoneWhileACardWaits) {
  TuiState s = typing("/");
  // A default card is enough, because only the emptiness of the list is looked at.
  s.cards.emplace_back();
  EXPECT_TRUE(slash_completions(s).empty());
}

TEST(SlashCompletions, DescriptionsOfFolderEntries) {
  // The entries cover a description that wins over the skill text, the skill text alone, the
  // command text with a hint, and a description with a hint.
  const std::vector<DotEntry> skills = {
      entry("a", "릴리스 만들기", "", true),
      entry("b", "", "", true),
      entry("c", "", "[branch]"),
      entry("d", "배포", "<env>"),
  };
  const auto rows = slash_completions(typing("/", skills));
  ASSERT_EQ(rows.size(), 27u);
  EXPECT_EQ(rows[23].description, "릴리스 만들기");
  EXPECT_EQ(rows[24].description, "저장소 스킬");
  EXPECT_EQ(rows[25].description, "저장소 명령 · [branch]");
  EXPECT_EQ(rows[26].description, "배포 · <env>");
}

TEST(CompletionHelpers, NamesAndBlanks) {
  const std::vector<CompletionRow> rows = {{"/mode", "", {}}, {"/model", "", {}}};
  EXPECT_TRUE(completion_names_contain(rows, "/mode"));
  // "/mod" begins both names but equals neither, and only a whole name counts.
  EXPECT_FALSE(completion_names_contain(rows, "/mod"));
  EXPECT_TRUE(has_blank("a b"));
  EXPECT_TRUE(has_blank("a\u3000b"));  // ideographic space
  EXPECT_FALSE(has_blank("/model"));
}

// Holds two work folders to switch between and one state that carries the list from call to call.
class RefreshSkills : public ::testing::Test {
 protected:
  void add_command(const testing_support::TempDir& dir, const std::string& name) {
    dir.write(".claude/commands/" + name + ".md", "---\ndescription: " + name + "\n---\nbody\n");
  }
  std::vector<std::string> skill_names() {
    std::vector<std::string> out;
    for (const DotEntry& e : state_.skills) out.push_back(e.name);
    return out;
  }

  testing_support::TempDir work_, other_;
  TuiState state_;
  // All times in the test are offsets from this fixed start.
  const Instant t0_ = Instant(std::chrono::hours(1));
};

TEST_F(RefreshSkills, ReadAgainFromThreeSecondsOnOrWhenTheFolderChanges) {
  add_command(work_, "first");
  add_command(other_, "elsewhere");
  state_.runner = test_runner(work_.path());

  refresh_skills(state_, t0_);
  EXPECT_EQ(skill_names(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(state_.skills_folder, work_.path());

  add_command(work_, "second");
  // 2500 ms is cut to 2 whole seconds, which is not more than 2, so the second file stays unseen
  // until the call at 3000 ms.
  refresh_skills(state_, t0_ + milliseconds(2500));
  EXPECT_EQ(skill_names(), (std::vector<std::string>{"first"}));
  refresh_skills(state_, t0_ + milliseconds(3000));
  EXPECT_EQ(skill_names(), (std::vector<std::string>{"first", "second"}));

  state_.runner = test_runner(other_.path());  // within the time, but another folder
  // Only 100 ms have passed since the read at 3000 ms, so the reload can come only from the
  // changed folder.
  refresh_skills(state_, t0_ + milliseconds(3100));
  EXPECT_EQ(skill_names(), (std::vector<std::string>{"elsewhere"}));

  state_.vm = true;  // no folder any more: the list empties at once
  refresh_skills(state_, t0_ + milliseconds(3200));
  EXPECT_TRUE(state_.skills.empty());
  EXPECT_EQ(state_.skills_folder, std::nullopt);
  // Emptying the list stores the time too, just as a read does.
  EXPECT_EQ(state_.skills_read_at, t0_ + milliseconds(3200));

  refresh_skills(state_, t0_ + milliseconds(3300));  // nothing to do
  // The unchanged time shows that the call returned early: there was no folder before or now, and
  // only 100 ms had passed.
  EXPECT_EQ(state_.skills_read_at, t0_ + milliseconds(3200));
}

}  // namespace
}  // namespace tui
