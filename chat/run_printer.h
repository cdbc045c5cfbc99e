// The line chat's listener of a followed turn: progress lines (standard
// error without styles with -p), the cards at a console, and without one
// the approvals refused and the questions dismissed so that the run goes
// on; with --format json also the "step", "step_failed",
// "permission_rejected" and "question_cancelled" lines on standard output.
//
//   RunPrinter printer{.json = state.json, .conversation = c, .turn = t, .state = state};
//   follow_run(..., [&](FollowEvent e) { return print_run_event(printer, std::move(e)); });
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "chat/follow_event.h"
#include "chat/state.h"

namespace orvo::chat {

struct RunPrinter {
  bool json = false;
  int64_t conversation = 0;
  int64_t turn = 0;
  ChatState& state;
};

AskVerdict print_run_event(const RunPrinter& printer, FollowEvent event);

// "  서버가 다시 시작되는 중이라 기다립니다" on standard error.
void print_restart_notice();

// The local runner's log line: "  [로컬] " and the text; with -p on
// standard error without styles, else dim on standard output.
struct RunnerLog {
  std::shared_ptr<std::mutex> print_lock;
  bool prompt = false;  // -p
  bool color = false;
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
};
void print_runner_log(const RunnerLog& log, std::string_view text);

// The reason sent when a question is dismissed in a run nobody answers.
inline constexpr std::string_view kDismissReason =
    "비대화형 실행이라 사용자에게 물을 수 없어 이 물음을 취소했습니다. 답 없이 이어 가고, "
    "합리적으로 "
    "가정한 것은 답에 적으세요.";

}  // namespace orvo::chat
