/*
 * Follows a turn to its end, prints its answer as text or as JSON lines, and leaves the outcome in
 * the shared ChatState. run_turn handles one turn and calls itself when a follow-up turn is
 * waiting in the state; follow_goal wraps it and runs further goal turns as the server starts
 * them. The two are linked by state.goal, which run_turn sets from the followed turn's options and
 * follow_goal reads after each call. A result of true means stopped and, like an error, ends the
 * goal loop.
 */
#include "chat/run_turn.h"

#include "chat/context_text.h"
#include "chat/follow.h"
#include "chat/goal_wait.h"
#include "chat/json_read.h"
#include "chat/line_hints.h"
#include "chat/render_answer.h"
#include "chat/run_printer.h"
#include "remote/texts/display.h"
#include "remote/texts/labels.h"
#include "remote/texts/text.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

remote::json::Object json_line(std::string_view type, int64_t conversation) {
  remote::json::Object o;
  o.put("type", type);
  o.put("conversation", conversation);
  return o;
}

// Both fields must match on the same action; a project pick with another status does not count.
bool has_project_pick(const Value& answer) {
  for (const Value& a : json_array_field(answer, "actions")) {
    if (json_str_field(a, "kind") == "project_pick" && json_str_field(a, "status") == "card") {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<bool> run_turn(ChatState& state, int64_t conversation, int64_t turn) {
  const bool json = state.json;
  const RunPrinter printer{
      .json = json, .conversation = conversation, .turn = turn, .state = state};
  const RunEnd end = ORVO_TRY(follow_run(
      *state.client, static_cast<uint64_t>(state.namespace_id), conversation, turn,
      state.stop->stop_requested,
      [&](FollowEvent e) { return print_run_event(printer, std::move(e)); }, state.pacing));
  // Set before the check for a stop, so a stopped turn also leaves its state and goal flag behind.
  state.last_run_state = end.state;
  state.goal = json_at(end.turn, "/options/goal") != nullptr;
  if (end.stopped) return true;
  const Value* found = end.turn.find("answer");
  // A turn without an answer goes on with a default Value, so the JSON line still carries its
  // "answer" key.
  const Value answer = found ? *found : Value();
  if (json) {
    remote::json::Object line = json_line("result", conversation);
    line.put("turn", turn);
    line.put("state", end.state);
    line.put("elapsed_ms",
             std::chrono::duration_cast<std::chrono::milliseconds>(end.elapsed).count());
    line.put("answer", answer);
    print_json_line(Value(std::move(line)), *state.io.out);
  } else {
    render_answer(state, answer, end.state, end.elapsed);
  }
  // Recorded in every output mode; only the hint below is limited to interactive text output.
  state.project_pick = has_project_pick(answer);
  if (state.project_pick && state.interactive && !json) {
    print_line(
        state,
        text::mark_dim(line_mode_hints("  등록할 프로젝트를 /project 로 바꿔 다시 요청하십시오.")));
  }
  if (const Value* context = answer.find("context")) {
    if (std::optional<std::pair<uint64_t, uint64_t>> usage = context_usage(*context)) {
      print_line(state, text::mark_dim("  " + format_context_left(usage->first, usage->second)));
    }
  }
  if (std::optional<int64_t> next = state.followup_turn.take()) {
    print_line(state, text::mark_dim("  그 범위로 새 요청을 만들었습니다."));
    // The follow-up goes through the same steps, so the result, last_run_state and project_pick
    // that remain are those of the last turn in the chain.
    return run_turn(state, conversation, *next);
  }
  return false;
}

Result<bool> follow_goal(ChatState& state, int64_t conversation, int64_t turn) {
  Result<bool> outcome = run_turn(state, conversation, turn);
  int64_t last = turn;
  if (!state.goal) return outcome;
  // An error or a stop from run_turn fails this condition and is returned unchanged.
  while (outcome && !*outcome) {
    Result<GoalWait> r =
        await_goal_followup(*state.client, static_cast<uint64_t>(state.namespace_id), conversation,
                            last, state.stop->stop_requested, state.pacing);
    if (!r) return std::unexpected(std::move(r.error()));
    if (auto* next = std::get_if<NextGoalTurn>(&*r)) {
      const std::string text = next->text.value_or("");
      if (state.json) {
        remote::json::Object line = json_line("goal_turn", conversation);
        line.put("turn", next->turn_id);
        line.put("text", text);
        print_json_line(Value(std::move(line)), *state.io.out);
      } else {
        print_line(state, text::mark_bold("\n> " + remote::clean_display_text(text)));
      }
      // Cleared so that an old true cannot survive: if run_turn fails before it reads the new
      // turn's options, the flag stays false and the loop breaks with that error.
      state.goal = false;
      outcome = run_turn(state, conversation, next->turn_id);
      last = next->turn_id;
      if (state.goal) continue;
      break;
    }
    const std::optional<Value>& goal = std::get<GoalEnded>(*r).goal;
    if (state.json) {
      remote::json::Object line = json_line("goal", conversation);
      line.put("goal", goal ? *goal : Value());
      print_json_line(Value(std::move(line)), *state.io.out);
    } else if (goal) {
      if (std::optional<std::string> l = remote::goal_line(*goal)) {
        print_line(state, text::mark_dim("  " + *l));
      }
    }
    // A goal that ended with any status string but "complete" replaces the last turn's state with
    // "goal_paused". Without a goal or a string status, the turn's own state stays.
    if (goal) {
      const Value* status = goal->find("status");
      if (status && status->is_string() && status->as_string() != "complete") {
        state.last_run_state = "goal_paused";
      }
    }
    break;
  }
  return outcome;
}

}  // namespace orvo::chat
