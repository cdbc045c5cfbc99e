/*
 * Describes the wire records as constexpr tables and reads JSON values through them. A field table
 * ties each member's name to a struct member and a kind that reads it; a shape adds the name used
 * in error texts, and a tagged shape picks one of several shapes by a tag. The readers at the end
 * hand a value and its table to the generic json functions, which do the reading and build the
 * errors. Table order matters throughout, because array forms, enums and variants go by position.
 */
#include "remote/wire/records.h"

#include "base/json/record.h"
#include "remote/wire/kinds.h"

namespace remote::wire {
namespace {

using namespace tables;

// In the order of Mode's enumerators, because ModeKind::read casts the matched index straight to
// Mode: "allowlist" is index 2, which is Mode::Allowlist. Reordering one side alone would give
// wrong modes with no error.
constexpr std::string_view kModeNames[] = {"read_only", "ask", "allowlist", "auto"};
// The same rule holds for Effect, in both directions: EffectKind::read turns an index into an
// Effect, and effect_name turns an Effect into an index.
constexpr std::string_view kEffectNames[] = {"allow", "deny", "ask"};

struct EffectKind {
  using type = Effect;
  static Result<type> read(const json::Value& v, Source) {
    return static_cast<Effect>(ORVO_TRY(json::read_unit_variant(v, kEffectNames)));
  }
};

// The array form is read by position, so [["git"], true] fills tokens and then prefix. Neither
// field is Defaulted, so both must be given.
constexpr json::Field kRuleFields[] = {
    field<&Rule::tokens, StrList>("tokens"),
    field<&Rule::prefix, json::Flag>("prefix"),
};
// The string is quoted in error texts, as in "expected struct Rule with 2 elements".
constexpr RecordShape kRule{"struct Rule", kRuleFields};

constexpr json::Field kPermRuleFields[] = {
    field<&PermRule::action, Str>("action"),
    field<&PermRule::pattern, Str>("pattern"),
    field<&PermRule::effect, EffectKind>("effect"),
};
constexpr RecordShape kPermRule{"struct PermRule", kPermRuleFields};
using PermRuleList = json::List<json::Rec<PermRule, kPermRule>>;

// A list that is left out stays empty, but an explicit null is refused, since a list expects a
// sequence.
constexpr json::Field kPermSetFields[] = {
    field<&PermSet::rules, PermRuleList>("rules", Presence::Defaulted),
    field<&PermSet::saved, PermRuleList>("saved", Presence::Defaulted),
};
constexpr RecordShape kPermSet{"struct PermSet", kPermSetFields};

// `expect` and `since` may also be left off the end of the array form.
constexpr json::Field kUndoItemFields[] = {
    field<&UndoItem::file, Str>("file"),
    field<&UndoItem::to, json::U32>("to"),
    field<&UndoItem::expect, json::Opt<json::U32>>("expect", Presence::Defaulted),
    field<&UndoItem::since, json::Opt<json::U32>>("since", Presence::Defaulted),
};
constexpr RecordShape kUndoItem{"struct UndoItem", kUndoItemFields};

// The three lists may be empty but not absent: [[], [], []] reads, [] does not.
constexpr json::Field kUndoPlanFields[] = {
    field<&UndoPlan::trees, StrList>("trees"),
    field<&UndoPlan::spans, json::List<json::Pair<json::U32, json::U32>>>("spans"),
    field<&UndoPlan::items, json::List<json::Rec<UndoItem, kUndoItem>>>("items"),
};
constexpr RecordShape kUndoPlan{"struct UndoPlan", kUndoPlanFields};

constexpr json::Field kSnapFilesFields[] = {
    field<&snap::Files::from, Str>("from"),
    field<&snap::Files::to, Str>("to"),
};
constexpr json::Field kSnapDiffFields[] = {
    field<&snap::Diff::from, Str>("from"),
    field<&snap::Diff::to, Str>("to"),
    field<&snap::Diff::paths, StrList>("paths"),
};
constexpr json::Field kSnapPatchFields[] = {
    field<&snap::Patch::from, Str>("from"),
    field<&snap::Patch::to, Str>("to"),
    field<&snap::Patch::path, Str>("path"),
};
constexpr json::Field kSnapRestoreFields[] = {
    field<&snap::Restore::files, json::List<json::Pair<Str, Str>>>("files"),
};
constexpr json::Field kSnapUndoFields[] = {
    field<&snap::Undo::plan, json::Rec<UndoPlan, kUndoPlan>>("plan"),
    field<&snap::Undo::apply, json::Flag>("apply"),
    field<&snap::Undo::overwrite, json::Flag>("overwrite"),
};
// Names, shapes and the alternatives of SnapAct run in parallel: index 1 is "files",
// kSnapFilesFields and snap::Files. A new entry has to go in at the same position in all three.
constexpr std::string_view kSnapNames[] = {"track", "files", "diff", "patch", "restore", "undo"};
constexpr RecordShape kSnapShapes[] = {
    {"struct variant SnapAct::Track", {}},
    {"struct variant SnapAct::Files", kSnapFilesFields},
    {"struct variant SnapAct::Diff", kSnapDiffFields},
    {"struct variant SnapAct::Patch", kSnapPatchFields},
    {"struct variant SnapAct::Restore", kSnapRestoreFields},
    {"struct variant SnapAct::Undo", kSnapUndoFields},
};
// "do" is the member that holds the tag. The tag may be a name or its index, so {"do": 1} reads as
// files.
constexpr json::TaggedShape kSnapAct{"do", "internally tagged enum SnapAct", kSnapNames,
                                     kSnapShapes};

constexpr json::Field kOpenFields[] = {field<&action::Open::url, Str>("url")};
constexpr json::Field kClickFields[] = {field<&action::Click::ref, Str>("ref")};
constexpr json::Field kClickXyFields[] = {
    field<&action::ClickXy::x, json::F64>("x"),
    field<&action::ClickXy::y, json::F64>("y"),
};
// Without `submit` the struct's own false stands; `ref` and `text` are required.
constexpr json::Field kTypeFields[] = {
    field<&action::Type::ref, Str>("ref"),
    field<&action::Type::text, Str>("text"),
    field<&action::Type::submit, json::Flag>("submit", Presence::Defaulted),
};
constexpr json::Field kSelectFields[] = {
    field<&action::Select::ref, Str>("ref"),
    field<&action::Select::value, Str>("value"),
};
constexpr json::Field kKeyFields[] = {field<&action::Key::key, Str>("key")};
constexpr std::string_view kActionNames[] = {"open",       "snapshot", "click", "click_xy",
                                             "type",       "select",   "key",   "back",
                                             "screenshot", "text",     "close"};
// Parallel to kActionNames and to the alternatives of Action. An entry with {} has no members of
// its own: an object may still carry extra ones, but the array form may hold nothing after the
// tag.
constexpr RecordShape kActionShapes[] = {
    {"struct variant Action::Open", kOpenFields},
    {"struct variant Action::Snapshot", {}},
    {"struct variant Action::Click", kClickFields},
    {"struct variant Action::ClickXy", kClickXyFields},
    {"struct variant Action::Type", kTypeFields},
    {"struct variant Action::Select", kSelectFields},
    {"struct variant Action::Key", kKeyFields},
    {"struct variant Action::Back", {}},
    {"struct variant Action::Screenshot", {}},
    {"struct variant Action::Text", {}},
    {"struct variant Action::Close", {}},
};
// An action's tag must be a name; a number is refused.
constexpr json::TaggedShape kAction{"action", "internally tagged enum Action", kActionNames,
                                    kActionShapes, false};

}  // namespace

Result<Rule> RuleKind::read(const json::Value& v, Source s) {
  return json::read_record<Rule>(v, kRule, s);
}

Result<PermSet> PermSetKind::read(const json::Value& v, Source s) {
  return json::read_record<PermSet>(v, kPermSet, s);
}

// Takes the exact wire names only. The other spellings and letter cases that parse_mode allows,
// such as "Ask", are errors here.
Result<Mode> ModeKind::read(const json::Value& v, Source) {
  return static_cast<Mode>(ORVO_TRY(json::read_unit_variant(v, kModeNames)));
}

Result<SnapAct> SnapActKind::read(const json::Value& v, Source) {
  return json::read_tagged<SnapAct>(v, kSnapAct);
}

// `e` must be one of the enumerators, whose values 0 to 2 index the table. The view points at a
// string literal, so it stays valid for the whole run.
std::string_view effect_name(Effect e) {
  return kEffectNames[static_cast<size_t>(e)];
}

Result<Rule> rule_from_content(const json::Value& v) {
  return RuleKind::read(v, Source::Buffered);
}

Result<PermRule> perm_rule_from_content(const json::Value& v) {
  return json::read_record<PermRule>(v, kPermRule, Source::Buffered);
}

Result<PermSet> perm_set_from_content(const json::Value& v) {
  return PermSetKind::read(v, Source::Buffered);
}

Result<UndoPlan> undo_plan_from_content(const json::Value& v) {
  return json::read_record<UndoPlan>(v, kUndoPlan, Source::Buffered);
}

Result<UndoItem> undo_item_from_content(const json::Value& v) {
  return json::read_record<UndoItem>(v, kUndoItem, Source::Buffered);
}

Result<Effect> effect_from_content(const json::Value& v) {
  return EffectKind::read(v, Source::Buffered);
}

Result<Mode> mode_from_content(const json::Value& v) {
  return ModeKind::read(v, Source::Buffered);
}

Result<SnapAct> snap_act_from_content(const json::Value& v) {
  return SnapActKind::read(v, Source::Buffered);
}

Result<Action> action_from_value(const json::Value& v) {
  return json::read_tagged<Action>(v, kAction);
}

}  // namespace remote::wire
