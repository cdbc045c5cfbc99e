/*
 * Reads server JSON into the transcript's turn record and folds run-stream objects into a live
 * progress record. Missing or mistyped members fall back to zero or empty values instead of
 * failing. In apply_progress the step comes first, because a new step wipes the record that the
 * later members then fill.
 */
#include "tui/gate/turn_json.h"

#include "remote/texts/labels.h"
#include "tui/view/json_read.h"

namespace tui::gate {

using remote::json::Value;
using view::i64_member;
using view::str_member;
using view::u64_member;

TurnEntry turn_entry_from_json(const Value& turn) {
  TurnEntry e;
  const auto id = i64_member(turn, "id");
  // Ids below 1 become 0 before the cast, so -5 gives 0 and does not wrap to a huge number.
  e.id = id && *id > 0 ? static_cast<uint64_t>(*id) : 0;
  const Value* options = turn.find("options");
  std::optional<std::string> goal = options ? remote::goal_progress_text(*options) : std::nullopt;
  e.text = goal ? std::move(*goal) : str_member(turn, "text");
  e.created_by = str_member(turn, "created_by");
  e.state = str_member(turn, "state");
  const Value* answer = turn.find("answer");
  e.answer = answer ? *answer : Value();
  return e;
}

void apply_progress(LiveProgress& p, const Value& o, Instant now) {
  const uint64_t step = u64_member(o, "step").value_or(0);
  // An object without a step counts as step 0, so it also clears a record that stands at step 3.
  if (step != p.step) p = LiveProgress{.step = step};
  // A repeated phase keeps its first start and its "at" is ignored; only a phase without a start
  // tries again.
  if (const std::string& phase = str_member(o, "phase");
      !phase.empty() && (phase != p.phase || !p.phase_started)) {
    p.phase = phase;
    const uint64_t at = u64_member(o, "at").value_or(0);
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // A start before the clock's epoch cannot be held: no start then.
    p.phase_started = since >= 0 && at <= static_cast<uint64_t>(since)
                          ? std::optional(now - std::chrono::milliseconds(at))
                          : std::optional<Instant>();
  }
  if (const Value* text = o.find("text"); text && text->is_object()) {
    const std::string& s = str_member(*text, "s");
    if (str_member(*text, "op") == "reset")
      p.text = s;
    else
      p.text += s;
  }
  // The count replaces the old one; it is a running total, not an increment.
  if (const Value* think = o.find("think"); think && think->is_object())
    p.think_chars = u64_member(*think, "chars").value_or(0);
  if (const Value* call = o.find("call"); call && call->is_object())
    p.call = ToolCall{str_member(*call, "name"), str_member(*call, "path")};
  const Value* end = o.find("end");
  // An object without "end" clears the mark, so it reflects the latest object only.
  p.end = end && end->is_bool() && end->as_bool();
}

}  // namespace tui::gate
