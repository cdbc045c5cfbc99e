/*
 * Reuses laid-out lines between frames. Slots are matched to entries by position, so removing the
 * first entry moves the others to slots that held a different one. lines() compares each entry
 * with its slot, lays out what differs through push_entry and returns flat_, a list of pointers
 * into the slots' own lines.
 */
#include "tui/view/transcript_cache.h"

#include "tui/view/json_read.h"
#include "tui/view/transcript.h"

namespace tui::view {

// Must cover whatever push_entry takes from the context besides width and theme; a value missing
// here would leave old lines on screen when it changes.
TranscriptCache::Reads TranscriptCache::reads_of(const TranscriptEntry& entry,
                                                 const ViewContext& ctx) {
  Reads r;
  const auto* turn = std::get_if<TurnEntry>(&entry);
  if (!turn) return r;
  r.last = turn->id == ctx.last_turn_id;
  const remote::json::Value& answer = *turn->answer;
  if (!array_member(answer, "actions").empty()) {
    r.user = std::string(ctx.user);
    r.spinner = std::string(ctx.spinner);
    r.runs = ctx.run_states;
  }
  const std::string& model = str_member(answer, "model");
  if (!model.empty() && ctx.model_label) r.model_label = ctx.model_label(model);
  return r;
}

TranscriptCache::Look TranscriptCache::look_of(const ViewContext& ctx) {
  const Theme& t = ctx.theme;
  return {
      ctx.width, {t.text, t.muted, t.faint, t.red, t.amber, t.green, t.blue, t.violet}, t.depth};
}

const std::vector<const term::Line*>& TranscriptCache::lines(
    const std::vector<TranscriptEntry>& entries, const ViewContext& ctx) {
  laid_out_ = 0;
  // Taken before the resize below: dropping entries at the end lays out nothing, and without this
  // flag flat_ would keep pointers into destroyed slots.
  bool changed = slots_.size() != entries.size();
  if (Look look = look_of(ctx); !(look == look_)) {
    look_ = std::move(look);
    slots_.clear();
    changed = true;
  }
  slots_.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TranscriptEntry& entry = entries[i];
    Slot& slot = slots_[i];
    Reads reads = reads_of(entry, ctx);
    if (slot.entry && *slot.entry == entry && slot.reads == reads) continue;
    slot.lines.clear();
    push_entry(slot.lines, entry, ctx);
    const auto* turn = std::get_if<TurnEntry>(&entry);
    if (turn && is_live_state(turn->state))
      slot.entry.reset();  // laid out again every frame
    else
      slot.entry = entry;
    slot.reads = std::move(reads);
    ++laid_out_;
    changed = true;
  }
  if (changed) {
    flat_.clear();
    for (const Slot& slot : slots_)
      for (const term::Line& line : slot.lines) flat_.push_back(&line);
  }
  return flat_;
}

}  // namespace tui::view
