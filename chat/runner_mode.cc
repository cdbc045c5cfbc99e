/*
 * Changes the local runner's mode by way of the server, then reads the mode in force back from the
 * runner's own state. mode_command parses the typed word and prints what put_runner_mode returns.
 */
#include "chat/runner_mode.h"

#include <thread>

#include "chat/json_read.h"
#include "chat/state.h"
#include "chat/undo.h"
#include "runner/exec/state.h"

namespace orvo::chat {

Result<remote::Mode> put_runner_mode(const client::Client& c, connect::RunnerLink& runner,
                                     remote::Mode mode, ModeWait wait) {
  remote::json::Object body;
  body.put("mode", remote::mode_wire_name(mode));
  const client::Headers key = runner_key_headers(runner);
  const remote::json::Value answer = ORVO_TRY(client::check_status(ORVO_TRY(
      client::post_json(c, "/api/runners/" + connect::runner_id(runner) + "/mode", body, key))));
  // The runner must have a state here; mode_command checks that before it calls.
  exec::RunnerState& state = *runner.state;
  if (json_bool_field(answer, "applied") == true) {
    exec::set_mode(state, mode);
  } else {
    // The mode is compared before each pause, so a runner that already has it costs no wait. The
    // defaults give at most 20 * 250 ms = 5 s.
    for (int i = 0; i < wait.tries && exec::current_mode(state) != mode; ++i) {
      std::this_thread::sleep_for(wait.pause);
    }
  }
  return exec::current_mode(state);
}

Result<void> mode_command(ChatState& state, const std::optional<std::string>& word) {
  if (!state.runner || !state.runner->state) {
    print_line(state, "로컬 러너가 연결되어 있지 않습니다.");
    return {};
  }
  // A missing word and an unknown one both fall through to the line that shows the current mode,
  // without a request.
  if (const std::optional<remote::Mode> wanted = word ? remote::parse_mode(*word) : std::nullopt) {
    const remote::Mode now = ORVO_TRY(put_runner_mode(*state.client, *state.runner, *wanted));
    print_line(state, "실행 권한: " + std::string(remote::mode_korean_name(now)));
    return {};
  }
  print_line(state,
             "지금 실행 권한: " +
                 std::string(remote::mode_korean_name(exec::current_mode(*state.runner->state))) +
                 ". /mode read|ask|allow|auto");
  return {};
}

}  // namespace orvo::chat
