/*
 * Answers each chat request of the command workers with an error saying that the feature is not in
 * this build. The parameters are unnamed because none is read: no client or runner is touched, and
 * the same arguments or others give the same error.
 */
#include "tui/work/chat_calls.h"

#include <string_view>

namespace tui::calls {
namespace {

// The caller passes the subject with its particle, as in "되돌리기는", since the fixed rest of the
// sentence starts with a blank and follows directly.
Error not_in_build(std::string_view what) {
  return Error(std::string(what) + " 아직 이 빌드에 들어 있지 않습니다");
}

}  // namespace

Result<remote::Mode> put_runner_mode(const orvo::client::Client&, const Runner&, remote::Mode) {
  return fail(not_in_build("실행 권한 바꾸기는"));
}

Result<Undone> undo_last_turn(const orvo::client::Client&, uint64_t, uint64_t, const Runner&,
                              const std::optional<std::string>&) {
  return fail(not_in_build("되돌리기는"));
}

Result<std::string> redo_revert(const orvo::client::Client&, uint64_t, uint64_t, const Runner&,
                                const std::optional<std::string>&) {
  return fail(not_in_build("되돌리기 취소는"));
}

// The list of files and the diff of one file share this message, as the file name is not looked
// at.
Result<std::vector<std::string>> show_changes(const orvo::client::Client&, uint64_t, uint64_t,
                                              const Runner&, const std::string&) {
  return fail(not_in_build("변경 내용 보기는"));
}

Result<Downloaded> download_answer_file(const orvo::client::Client&, uint64_t, int64_t,
                                        const std::string&) {
  return fail(not_in_build("파일 내려받기는"));
}

Result<std::vector<std::string>> run_schedule_command(const orvo::client::Client&, uint64_t,
                                                      const std::vector<std::string>&) {
  return fail(not_in_build("예약 실행 명령은"));
}

Result<std::vector<std::string>> run_artifacts_command(const orvo::client::Client&, uint64_t,
                                                       const std::vector<std::string>&) {
  return fail(not_in_build("아티팩트 명령은"));
}

}  // namespace tui::calls
