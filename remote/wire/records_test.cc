/*
 * Runs the record readers on small JSON texts and compares what comes out with exact error texts
 * or with the fields read. Each test first sends a table of texts through expect_outcomes, which
 * sees only "ok" or a message, and then reads further texts to look at the values themselves. The
 * texts cover object and array forms, absent and surplus members, wrong types, and tags given by
 * name or by number. The tests share no state.
 */
#include "remote/wire/records.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace remote::wire {
namespace {

using json::test_support::outcome;
using json::test_support::parsed;

// `want` is "ok" or the whole error message, so a table fixes the wording of errors but says
// nothing about the values read. F is deduced, so readers with different Result types can share
// it. The text is streamed into the failure to show which row broke.
template <class F>
void expect_outcomes(F read, std::initializer_list<std::pair<const char*, std::string>> cases) {
  for (const auto& [text, want] : cases) EXPECT_EQ(outcome(read(parsed(text))), want) << text;
}

TEST(WireRule, Forms) {
  // An object may carry unknown members such as "note", but a surplus array element is an error.
  // Names are case-sensitive: "Tokens" does not count as `tokens`. An array that is too short is
  // reported with the struct's name, one that is too long with the element count alone.
  expect_outcomes(
      rule_from_content,
      {
          {R"({"tokens": ["git", "status"], "prefix": true, "note": 1})", "ok"},
          {R"({"tokens": [], "prefix": false})", "ok"},
          {R"([["git", "status"], true])", "ok"},
          {R"({"Tokens": ["git"], "prefix": true})", "missing field `tokens`"},
          {R"({"tokens": ["git"]})", "missing field `prefix`"},
          {R"({"tokens": ["git"], "prefix": "yes"})",
           "invalid type: string \"yes\", expected a boolean"},
          {R"([["git"]])", "invalid length 1, expected struct Rule with 2 elements"},
          {R"([["git"], true, 1])", "invalid length 3, expected 2 elements in sequence"},
          {R"("git status")", "invalid type: string \"git status\", expected struct Rule"},
      });
  // A repeated member takes its last value: prefix is false, then true, and reads as true. The
  // object form also lets prefix come before tokens.
  auto a = rule_from_content(parsed(R"({"prefix": false, "tokens": ["a"], "prefix": true})"));
  auto b = rule_from_content(parsed(R"([["a"], true])"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->tokens, b->tokens);
  EXPECT_TRUE(a->prefix);
  EXPECT_TRUE(b->prefix);
}

TEST(WirePermissions, RulesSetsAndEffects) {
  // Both lists of a PermSet have defaults, so {} and [] are enough, while three elements are one
  // too many. A PermRule has no defaults: a two-element array fails on its length and an object
  // without `effect` on the absent field.
  expect_outcomes(
      perm_set_from_content,
      {
          {R"({})", "ok"},
          {R"([])", "ok"},
          {R"({"saved": [{"action": "exec", "pattern": "*", "effect": "ask"}]})", "ok"},
          {R"({"rules": null})", "invalid type: null, expected a sequence"},
          {R"([[], [], []])", "invalid length 3, expected 2 elements in sequence"},
          {R"({"rules": [["exec", "*"]]})",
           "invalid length 2, expected struct PermRule with 3 elements"},
          {R"({"rules": [{"action": "exec", "pattern": "*"}]})", "missing field `effect`"},
          {R"(5)", "invalid type: integer `5`, expected struct PermSet"},
      });
  // The outer array is the PermSet, the next one its rules, the innermost a single PermRule. The
  // second element of the outer array, saved, is left off and so stays empty.
  auto set = perm_set_from_content(parsed(R"([[["write", "src/**", {"deny": {}}]]])"));
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->rules.size(), 1u);
  EXPECT_EQ(set->rules[0].action, "write");
  // Deny differs from the struct's initial Allow, so this shows that the effect was really read.
  EXPECT_EQ(set->rules[0].effect, Effect::Deny);
  EXPECT_TRUE(set->saved.empty());

  const std::string effects = "one of `allow`, `deny`, `ask`";
  // An effect is a plain name, or an object whose single member is named after it. Two members are
  // refused even though both are valid names.
  expect_outcomes(
      effect_from_content,
      {
          {R"("deny")", "ok"},
          {R"({"deny": null})", "ok"},
          {R"({"deny": null, "ask": null})", "invalid value: map, expected map with a single key"},
          {R"("Deny")", "unknown variant `Deny`, expected " + effects},
          {R"(null)", "invalid type: null, expected string or map"},
      });
  EXPECT_EQ(*effect_from_content(parsed(R"("ask")")), Effect::Ask);
  EXPECT_EQ(effect_name(Effect::Deny), "deny");
}

TEST(WireMode, NamesAndOneMemberObjects) {
  const std::string modes = "one of `read_only`, `ask`, `allowlist`, `auto`";
  // In the object form the member's value must be empty: null and {} pass, 1 does not. An object
  // with no members gets the same error as one with two.
  expect_outcomes(mode_from_content,
                  {
                      {R"({"ask": 1})", "invalid type: integer `1`, expected unit"},
                      {R"({})", "invalid value: map, expected map with a single key"},
                      {R"(1)", "invalid type: integer `1`, expected string or map"},
                      {R"("Ask")", "unknown variant `Ask`, expected " + modes},
                      {R"("read-only")", "unknown variant `read-only`, expected " + modes},
                  });
  // The lines from here on read each of the four modes at least once, which ties every name to its
  // enumerator and would expose a name table in the wrong order.
  EXPECT_EQ(*mode_from_content(parsed(R"("ask")")), Mode::Ask);
  EXPECT_EQ(*mode_from_content(parsed(R"({"ask": null})")), Mode::Ask);
  EXPECT_EQ(*mode_from_content(parsed(R"({"ask": {}})")), Mode::Ask);
  EXPECT_EQ(*mode_from_content(parsed(R"("read_only")")), Mode::ReadOnly);
  EXPECT_EQ(*mode_from_content(parsed(R"({"allowlist": null})")), Mode::Allowlist);
  EXPECT_EQ(*mode_from_content(parsed(R"("auto")")), Mode::Auto);
}

TEST(WireUndo, PlansAndItems) {
  // `to` must fit in 32 unsigned bits: -1 and 4294967296 (2^32) are the right type with a bad
  // value, while 1.0 is the wrong type although it is whole. Arrays of two to four elements are
  // accepted, because the last two fields may be left off.
  expect_outcomes(
      undo_item_from_content,
      {
          {R"({"file": "a.txt", "to": 0})", "ok"},
          {R"(["a.txt", 0])", "ok"},
          {R"(["a.txt", 0, null])", "ok"},
          {R"(["a.txt", 0, null, 7, 1])", "invalid length 5, expected 4 elements in sequence"},
          {R"(["a.txt"])", "invalid length 1, expected struct UndoItem with 4 elements"},
          {R"({"file": "a.txt", "to": -1})", "invalid value: integer `-1`, expected u32"},
          {R"({"file": "a.txt", "to": 4294967296})",
           "invalid value: integer `4294967296`, expected u32"},
          {R"({"file": "a.txt", "to": 1.0})", "invalid type: floating point `1.0`, expected u32"},
          // The member whose name sorts first is reported.
          {R"({"to": "x", "file": 5})", "invalid type: integer `5`, expected a string"},
      });
  // The null holds the place of `expect`, so that 7 lands in the fourth field, `since`.
  auto item = undo_item_from_content(parsed(R"(["a.txt", 0, null, 7])"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->expect, std::nullopt);
  EXPECT_EQ(item->since, 7u);
  // 4294967295 is the largest uint32_t. `since` is absent here instead of null, and both read as
  // nullopt.
  auto object_item = undo_item_from_content(parsed(R"({"file":"b","to":4294967295,"expect":2})"));
  ASSERT_TRUE(object_item);
  EXPECT_EQ(object_item->to, 4294967295u);
  EXPECT_EQ(object_item->expect, 2u);
  EXPECT_EQ(object_item->since, std::nullopt);

  // A span is an array of exactly two numbers. The flat [0, 1] fails at its first element, because
  // 0 is not itself a pair.
  expect_outcomes(undo_plan_from_content,
                  {
                      {R"({"trees": ["t"], "spans": [[0, 2], [3, 3]], "items": [["a", 1]]})", "ok"},
                      {R"([])", "invalid length 0, expected struct UndoPlan with 3 elements"},
                      {R"({"trees": [], "spans": [[0]], "items": []})",
                       "invalid length 1, expected a tuple of size 2"},
                      {R"({"trees": [], "spans": [[0, 1, 2]], "items": []})",
                       "invalid length 3, expected 2 elements in sequence"},
                      {R"({"trees": [], "spans": [0, 1], "items": []})",
                       "invalid type: integer `0`, expected a tuple of size 2"},
                      {R"({"trees": [], "spans": []})", "missing field `items`"},
                  });
  // Each level chooses its form by itself: the plan is an array, while the item inside it is an
  // object.
  auto plan = undo_plan_from_content(
      parsed(R"([["t1", "t2"], [[0, 2], [3, 3]], [{"file": "a", "to": 1}]])"));
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->trees, (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(plan->spans, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {3, 3}}));
  ASSERT_EQ(plan->items.size(), 1u);
  EXPECT_EQ(plan->items[0].file, "a");
}

TEST(WireSnapAct, ObjectAndArrayForms) {
  const std::string acts = "one of `track`, `files`, `diff`, `patch`, `restore`, `undo`";
  // In the array form the tag comes first and is not counted, so ["track", 1] has length 1 where 0
  // is expected, and ["files", "A"] holds one member of two. Six tags give the indexes 0 to 5,
  // which puts {"do": 6} just past the end. An empty array and an object without `do` get the same
  // error. A bare "track" is refused, although modes and effects may be bare names.
  expect_outcomes(
      snap_act_from_content,
      {
          {R"({"do": "track"})", "ok"},
          {R"({"do": "track", "note": 1})", "ok"},
          {R"(["track"])", "ok"},
          {R"(["track", 1])", "invalid length 1, expected 0 elements in sequence"},
          {R"({"do": "files", "from": "A"})", "missing field `to`"},
          {R"(["files", "A"])",
           "invalid length 1, expected struct variant SnapAct::Files with 2 elements"},
          {R"(["files", "A", "B", "C"])", "invalid length 3, expected 2 elements in sequence"},
          {R"({"do": 6})", "invalid value: integer `6`, expected variant index 0 <= i < 6"},
          {R"({"do": null})", "invalid type: null, expected variant identifier"},
          {R"({"do": "Files"})", "unknown variant `Files`, expected " + acts},
          {R"({"from": "A"})", "missing field `do`"},
          {R"([])", "missing field `do`"},
          {R"("track")", "invalid type: string \"track\", expected internally tagged enum SnapAct"},
          {R"({"do": "diff", "from": "A", "to": "B"})", "missing field `paths`"},
          {R"({"do": "diff", "from": "A", "to": "B", "paths": []})", "ok"},
          {R"({"do": "restore", "files": [["a.txt"]]})",
           "invalid length 1, expected a tuple of size 2"},
          {R"({"do": "undo", "plan": [[], [], []], "apply": true})", "missing field `overwrite`"},
          {R"({"do": "undo", "plan": [[], [], []], "apply": 1, "overwrite": true})",
           "invalid type: integer `1`, expected a boolean"},
          {R"(["undo", [[], [], []], true, false])", "ok"},
          {R"(["patch", "A", "B"])",
           "invalid length 2, expected struct variant SnapAct::Patch with 3 elements"},
      });
  // The number 1 and the name "files" select the same alternative.
  auto by_number = snap_act_from_content(parsed(R"({"do": 1, "from": "A", "to": "B"})"));
  auto by_array = snap_act_from_content(parsed(R"(["files", "A", "B"])"));
  ASSERT_TRUE(by_number && by_array);
  EXPECT_EQ(std::get<snap::Files>(*by_number).to, "B");
  EXPECT_EQ(std::get<snap::Files>(*by_array).from, "A");
  // The index of the variant equals the index of the tag, and 0 is a valid one.
  EXPECT_EQ(snap_act_from_content(parsed(R"({"do": 0})")).value().index(), 0u);

  auto restore = snap_act_from_content(parsed(R"({"do": "restore", "files": [["a.txt", "A"]]})"));
  ASSERT_TRUE(restore);
  EXPECT_EQ(std::get<snap::Restore>(*restore).files,
            (std::vector<std::pair<std::string, std::string>>{{"a.txt", "A"}}));
  // The plan is an object here and an array in the table above; undo takes either. `overwrite` is
  // spelled out even when false, because it has no default.
  auto undo = snap_act_from_content(
      parsed(R"({"do": "undo", "plan": {"trees": ["t"], "spans": [], "items": []},
                 "apply": true, "overwrite": false})"));
  ASSERT_TRUE(undo);
  EXPECT_TRUE(std::get<snap::Undo>(*undo).apply);
  EXPECT_EQ(std::get<snap::Undo>(*undo).plan.trees, (std::vector<std::string>{"t"}));
}

TEST(WireAction, ObjectAndArrayForms) {
  const std::string actions =
      "one of `open`, `snapshot`, `click`, `click_xy`, `type`, `select`, `key`, `back`, "
      "`screenshot`, `text`, `close`";
  // Members of another action are ignored, as `url` is on "close". Unlike `do`, this tag takes no
  // numbers: 3 would be a valid position in the name table, yet it gets the same error as 7.
  // `submit` may be absent but not null, and the string "50" is not converted to a number.
  expect_outcomes(
      action_from_value,
      {
          {R"({"action": "back", "x": 1})", "ok"},
          {R"({"action": "close", "url": "U"})", "ok"},
          {R"(["screenshot"])", "ok"},
          {R"(["text", 1])", "invalid length 1, expected 0 elements in sequence"},
          {R"({"action": 7})", "invalid type: integer `7`, expected variant identifier"},
          {R"({"action": 3})", "invalid type: integer `3`, expected variant identifier"},
          {R"({"action": "hover"})", "unknown variant `hover`, expected " + actions},
          {R"({"action": "open"})", "missing field `url`"},
          {R"(["open", "U", "V"])", "invalid length 2, expected 1 element in sequence"},
          {R"(["type", "e3"])",
           "invalid length 1, expected struct variant Action::Type with 3 elements"},
          {R"({"action": "type", "ref": "e3", "text": "hi", "submit": null})",
           "invalid type: null, expected a boolean"},
          {R"({"action": "click_xy", "x": "50", "y": 1})",
           "invalid type: string \"50\", expected f64"},
          {R"({"url": "U"})", "missing field `action`"},
          {R"([])", "missing field `action`"},
          {R"(null)", "invalid type: null, expected internally tagged enum Action"},
      });
  // `submit` is left out, so it keeps its default of false.
  auto typed = action_from_value(parsed(R"({"action": "type", "ref": "e1", "text": "hi"})"));
  ASSERT_TRUE(typed);
  EXPECT_FALSE(std::get<action::Type>(*typed).submit);
  // After the tag, the elements fill ref, text and submit in that order.
  auto submitted = action_from_value(parsed(R"(["type", "e3", "hi", true])"));
  ASSERT_TRUE(submitted);
  EXPECT_TRUE(std::get<action::Type>(*submitted).submit);
  EXPECT_EQ(std::get<action::Type>(*submitted).ref, "e3");
  // A whole number is accepted for an f64, so 10 reads as 10.0; a u32 does not accept 1.0 in
  // return.
  auto xy = action_from_value(parsed(R"({"action": "click_xy", "x": 10, "y": 2.5})"));
  ASSERT_TRUE(xy);
  EXPECT_EQ(std::get<action::ClickXy>(*xy).x, 10.0);
  EXPECT_EQ(std::get<action::ClickXy>(*xy).y, 2.5);
  // Negative coordinates are read as they stand, with no lower limit at zero.
  auto arr = action_from_value(parsed(R"(["click_xy", -3, 20])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(std::get<action::ClickXy>(*arr).x, -3.0);
  auto select = action_from_value(parsed(R"({"action": "select", "ref": "e2", "value": "v"})"));
  ASSERT_TRUE(select);
  EXPECT_EQ(std::get<action::Select>(*select).value, "v");
  // "key" is the seventh name, so index 6 must hold action::Key. This fails if the name table and
  // the variant fall out of step.
  EXPECT_EQ(action_from_value(parsed(R"({"action": "key", "key": "Enter"})")).value().index(), 6u);
}

}  // namespace
}  // namespace remote::wire
