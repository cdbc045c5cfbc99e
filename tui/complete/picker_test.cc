/*
 * Tests matching, key handling, choosing and project order on pickers built in memory. The small
 * builders fill just the fields a test needs. picker_press imitates the caller by emptying the
 * overlay before it hands the picker on, so a later look at the overlay tells whether the picker
 * stayed open. Most tests walk a table of cases and print the filter, key or kind of a failing
 * one.
 */
#include "tui/complete/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tui {
namespace {

using term::KeyCode;
using term::KeyEvent;

Picker picker_of(PickerKind kind, std::vector<PickerRow> rows, std::string filter = "") {
  Picker p;
  p.title = "고르기";
  p.kind = kind;
  p.rows = std::move(rows);
  p.filter = std::move(filter);
  return p;
}

PickerRow row(std::string label, std::string detail = "", std::string key = "") {
  PickerRow r;
  r.label = std::move(label);
  r.detail = std::move(detail);
  r.key = std::move(key);
  return r;
}

ProjectRow project(std::string id, std::string label, bool is_default = false) {
  ProjectRow r;
  r.id = std::move(id);
  r.label = std::move(label);
  r.is_default = is_default;
  return r;
}

// The picker taken out of the overlay, as the key handler does.
KeyEffects picker_press(TuiState& s, const KeyEvent& key) {
  // std::exchange leaves std::monostate behind, which is what remains if the key closes the
  // picker. std::get throws when no picker is open, so a step after a closing key would fail here.
  Picker p = std::get<Picker>(std::exchange(s.overlay, std::monostate{}));
  return handle_picker_key(s, std::move(p), key);
}

// Joins the matches into one string, "+new" standing for the create entry, so that a single
// comparison checks both which rows match and their order.
std::string matches_text(const Picker& p) {
  std::string out;
  for (const PickerMatch& m : picker_matches(p)) {
    if (!out.empty()) out += ',';
    out += std::holds_alternative<CreateEntry>(m) ? "+new" : p.rows[std::get<size_t>(m)].label;
  }
  return out;
}

TEST(PickerMatches, LabelOrDetailWithoutRegardToCase) {
  const std::vector<PickerRow> rows = {
      row("빌드 고치기", "ORVO-CLIENT · 05-02"),
      row("Release Notes", "docs"),
      row("ΟΔΟΣ"),
      row("Straße"),
  };
  struct Case {
    std::string filter, want;
  };
  const Case cases[] = {
      {"", "빌드 고치기,Release Notes,ΟΔΟΣ,Straße"},
      {"orvo-client", "빌드 고치기"},  // only the detail holds it, in capitals
      {"NOTES", "Release Notes"},
      {"빌드", "빌드 고치기"},
      {"οδοσ", "ΟΔΟΣ"},  // the final sigma matches the ordinary one
      {"STRASSE", "Straße"},
      {"없음", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_text(picker_of(PickerKind::Conversation, rows, c.filter)), c.want)
        << c.filter;
}

TEST(PickerMatches, ProjectPickerOffersToCreateANewName) {
  const std::vector<PickerRow> rows = {row("alpha", "", "1"), row("beta", "", "2")};
  struct Case {
    std::string filter, want;
  };
  const Case cases[] = {
      {"gamma", "+new"},
      {"alpha", "alpha"},
      {" alpha ", ""},          // the blanks are part of the filter, and trimmed it is a row's name
      {"ALPHA", "alpha,+new"},  // a name is compared exactly
      {"  ", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_text(picker_of(PickerKind::Project, rows, c.filter)), c.want) << c.filter;
  // The filter "gamma" gave "+new" in a project picker; with the same rows, a model picker offers
  // nothing.
  EXPECT_EQ(matches_text(picker_of(PickerKind::Model, rows, "gamma")), "");
}

KeyEvent press(KeyCode code, char32_t ch = 0, term::KeyMods mods = term::keymod::kNone) {
  return KeyEvent{code, ch, mods};
}

TEST(PickerKeys, FilteringMovingAndClosing) {
  std::vector<PickerRow> rows;
  // The labels run from row0 to row24. The filter "1" therefore keeps 12 rows (row1, row10 to
  // row19 and row21), enough for the later Down to move, while "1가" keeps none.
  for (int i = 0; i < 25; ++i) rows.push_back(row("row" + std::to_string(i), "", "x"));
  struct Step {
    KeyEvent key;
    std::string filter;
    size_t selected;
  };
  // The steps share one picker, so each starts where the one before ended and their order matters.
  // PageDown goes 1, 11, 21 and then stops at 24, as 31 is past the end; PageUp goes 24, 14, 4 and
  // then 0.
  const Step steps[] = {
      {press(KeyCode::Down), "", 1},
      {press(KeyCode::PageDown), "", 11},
      {press(KeyCode::PageDown), "", 21},
      {press(KeyCode::PageDown), "", 24},  // not past the last match
      {press(KeyCode::Down), "", 24},
      {press(KeyCode::PageUp), "", 14},
      {press(KeyCode::PageUp), "", 4},
      {press(KeyCode::PageUp), "", 0},
      {press(KeyCode::Up), "", 0},
      {press(KeyCode::Down), "", 1},
      {press(KeyCode::Char, U'1'), "1", 0},  // typing starts the selection again
      {press(KeyCode::Char, U'가', term::keymod::kAlt), "1가", 0},
      {press(KeyCode::Char, U'x', term::keymod::kCtrl), "1가", 0},  // ignored
      {press(KeyCode::Backspace), "1", 0},                          // a whole character
      {press(KeyCode::Down), "1", 1},
      {press(KeyCode::Left), "1", 1},  // nothing
  };
  TuiState s;
  s.overlay = picker_of(PickerKind::Conversation, rows);
  for (const Step& step : steps) {
    const KeyEffects fx = picker_press(s, step.key);
    // Moving and filtering ask for nothing; they only change the picker.
    EXPECT_TRUE(fx.empty());
    // This must stop the test, because std::get on the next line throws if the picker is gone.
    ASSERT_TRUE(std::holds_alternative<Picker>(s.overlay)) << term::describe(step.key);
    const Picker& p = std::get<Picker>(s.overlay);
    EXPECT_EQ(p.filter, step.filter) << term::describe(step.key);
    EXPECT_EQ(p.selected, step.selected) << term::describe(step.key);
  }

  // Esc gives no effect either, and here the overlay stays empty.
  EXPECT_TRUE(picker_press(s, press(KeyCode::Esc)).empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.overlay));
}

TEST(PickerKeys, PageDownInAShortListSelectsTheLast) {
  TuiState s;
  Picker p = picker_of(PickerKind::Mode, std::vector<PickerRow>(5, row("m")));
  // The picker was never in the overlay; the handler puts it there. From 0 the target is 10, cut
  // to the last index, 4.
  handle_picker_key(s, std::move(p), press(KeyCode::PageDown));
  EXPECT_EQ(std::get<Picker>(s.overlay).selected, 4u);
}

TEST(PickerKeys, EnterChoosesOrClosesWithoutAction) {
  TuiState s;
  Picker p = picker_of(PickerKind::Conversation, {row("one", "", "17"), row("two", "", "18")});
  // Selects the second row, whose key is "18".
  p.selected = 1;
  // p is copied into the call, so it can be used again below.
  EXPECT_EQ(handle_picker_key(s, p, press(KeyCode::Enter)),
            (KeyEffects{effect::OpenConversation{18}}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.overlay));

  // With no match the list has size 0, so even selection 0 is out of range and Enter closes the
  // picker without an effect.
  p.filter = "nothing matches";
  p.selected = 0;
  EXPECT_TRUE(handle_picker_key(s, p, press(KeyCode::Enter)).empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.overlay));
}

TEST(ChoosePickerRow, WhatEachKindAsksFor) {
  struct Case {
    PickerKind kind;
    std::string key;
    std::optional<KeyEffect> want;
  };
  using namespace std::string_literals;
  // The s suffix keeps the text after a NUL, where a plain literal would end at it. The two long
  // numbers are the limits: with the minus it is exactly INT64_MIN, without it one more than
  // INT64_MAX. A file key that begins with NUL has an empty id and is refused.
  const Case cases[] = {
      {PickerKind::Conversation, "42", effect::OpenConversation{42}},
      {PickerKind::Conversation, "+42", effect::OpenConversation{42}},
      {PickerKind::Conversation, "-9223372036854775808", effect::OpenConversation{INT64_MIN}},
      {PickerKind::Conversation, "9223372036854775808", std::nullopt},
      {PickerKind::Conversation, "+-4", std::nullopt},
      {PickerKind::Conversation, "4x", std::nullopt},
      {PickerKind::Conversation, "", std::nullopt},
      {PickerKind::Project, "12", effect::OpenProject{"12"}},
      {PickerKind::Project, "", std::nullopt},
      {PickerKind::Model, "m-2", effect::SetModel{"m-2"}},
      {PickerKind::Model, "", effect::SetModel{std::nullopt}},
      {PickerKind::Mode, "allow", effect::SetMode{remote::Mode::Allowlist}},
      {PickerKind::Mode, "later", std::nullopt},
      {PickerKind::File, "7\0report.pdf"s, effect::DownloadFile{7, "report.pdf"}},
      {PickerKind::File, "7\0a\0b"s, effect::DownloadFile{7, "a\0b"s}},
      {PickerKind::File, "\0report.pdf"s, std::nullopt},
      {PickerKind::File, "x\0report.pdf"s, std::nullopt},
      {PickerKind::File, "7", std::nullopt},
  };
  for (const Case& c : cases) {
    const Picker p = picker_of(c.kind, {row("row", "", c.key)});
    // size_t{0} picks the row index alternative of PickerMatch; a plain 0 is an int and would need
    // a narrowing conversion.
    EXPECT_EQ(choose_picker_row(p, size_t{0}), c.want) << static_cast<int>(c.kind) << " " << c.key;
  }
}

TEST(ChoosePickerRow, TheCreateEntryOpensTheTrimmedName) {
  // The picker has no rows, since the create entry takes its name from the filter alone.
  EXPECT_EQ(choose_picker_row(picker_of(PickerKind::Project, {}, "  새 프로젝트 "), CreateEntry{}),
            (std::optional<KeyEffect>(effect::OpenProject{"새 프로젝트"})));
}

TEST(ProjectRowOrder, GroupsThenDefaultThenLabel) {
  // The ids spell the expected order: 5 is personal, 3 is for all members, 6 is the default of its
  // group, 4 and 7 share a label, then come 8 and 1, and 2 has no label.
  std::vector<ProjectRow> rows = {
      project("1", "그룹 b"), project("2", ""),        project("3", "전체"),
      project("4", "그룹 a"), project("5", "개인"),    project("6", "그룹 a", true),
      project("7", "그룹 a"), project("8", "그룹 ab"),
  };
  // A stable sort is needed for 4 and 7, which compare equal; std::sort could swap them.
  std::stable_sort(rows.begin(), rows.end(), project_row_less);
  std::string order;
  for (const ProjectRow& r : rows) order += r.id;
  EXPECT_EQ(order, "53647812");  // equal rows keep the server's order
}

}  // namespace
}  // namespace tui
