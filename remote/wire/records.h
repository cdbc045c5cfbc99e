// The records that travel inside the server's operations: the command rule to
// remember (Rule), permission rules (PermRule, PermSet, Effect), undo plans
// (UndoPlan, UndoItem), the snapshot action (SnapAct, tag "do") and the
// browser action (Action, tag "action").
//
// Readers take the member's JSON value and give the record or one line of
// error text in the reader's words (see "base/json/record.h"). Records are
// accepted as objects or as arrays of their members in declaration order.
// The `_from_content` readers are for values set aside inside a job;
// action_from_value reads the browser operation's raw `action` value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "remote/wire/mode.h"

namespace remote::wire {

enum class Effect { Allow, Deny, Ask };

struct Rule {
  std::vector<std::string> tokens;
  bool prefix = false;
};

struct PermRule {
  std::string action;
  std::string pattern;
  Effect effect = Effect::Allow;
};

struct PermSet {
  std::vector<PermRule> rules;
  std::vector<PermRule> saved;
};

struct UndoItem {
  std::string file;
  uint32_t to = 0;
  std::optional<uint32_t> expect;
  std::optional<uint32_t> since;
};

struct UndoPlan {
  std::vector<std::string> trees;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  std::vector<UndoItem> items;
};

namespace snap {
struct Track {};
struct Files {
  std::string from;
  std::string to;
};
struct Diff {
  std::string from;
  std::string to;
  std::vector<std::string> paths;
};
struct Patch {
  std::string from;
  std::string to;
  std::string path;
};
struct Restore {
  std::vector<std::pair<std::string, std::string>> files;
};
struct Undo {
  UndoPlan plan;
  bool apply = false;
  bool overwrite = false;
};
}  // namespace snap

// Alternatives in tag order: track, files, diff, patch, restore, undo.
using SnapAct =
    std::variant<snap::Track, snap::Files, snap::Diff, snap::Patch, snap::Restore, snap::Undo>;

namespace action {
struct Open {
  std::string url;
};
struct Snapshot {};
struct Click {
  std::string ref;
};
struct ClickXy {
  double x = 0;
  double y = 0;
};
struct Type {
  std::string ref;
  std::string text;
  bool submit = false;
};
struct Select {
  std::string ref;
  std::string value;
};
struct Key {
  std::string key;
};
struct Back {};
struct Screenshot {};
struct Text {};
struct Close {};
}  // namespace action

// Alternatives in tag order: open, snapshot, click, click_xy, type, select,
// key, back, screenshot, text, close.
using Action = std::variant<action::Open, action::Snapshot, action::Click, action::ClickXy,
                            action::Type, action::Select, action::Key, action::Back,
                            action::Screenshot, action::Text, action::Close>;

std::string_view effect_name(Effect e);

Result<Rule> rule_from_content(const json::Value& v);
Result<PermRule> perm_rule_from_content(const json::Value& v);
Result<PermSet> perm_set_from_content(const json::Value& v);
Result<UndoPlan> undo_plan_from_content(const json::Value& v);
Result<UndoItem> undo_item_from_content(const json::Value& v);
Result<Effect> effect_from_content(const json::Value& v);
Result<Mode> mode_from_content(const json::Value& v);
Result<SnapAct> snap_act_from_content(const json::Value& v);
// Called when the browser operation runs; the job itself keeps the raw value.
Result<Action> action_from_value(const json::Value& v);

}  // namespace remote::wire
