/*
 * Sends one message and turns the outcome into an exit code, testing for failure first, then a
 * stop, a pending project pick and the last run state.
 */
#include "chat/one_question.h"

#include <ostream>

#include "chat/send.h"
#include "remote/texts/display.h"

namespace orvo::chat {

Result<uint32_t> answer_one_question(ChatState& state, const std::string& text) {
  Result<bool> stopped = send_message(state, text);
  if (!stopped) {
    if (!state.json) return fail(std::move(stopped).error());
    remote::json::Object line;
    line.put("type", "error");
    line.put("message", remote::clean_display_text(stopped.error().render()));
    print_json_line(remote::json::Value(std::move(line)), *state.io.out);
    return 1;
  }
  if (*stopped) return 2;
  // Takes precedence over the run state, so even a finished turn gives 1.
  if (state.project_pick) {
    *state.io.err << "등록할 프로젝트를 --project 로 지정해 다시 실행하십시오.\n";
    state.io.err->flush();
    return 1;
  }
  return state.last_run_state == "done" ? 0 : 1;
}

}  // namespace orvo::chat
