/*
 * Builds the closing line, with the runner sentence appended on request.
 */
#include "tui/goodbye.h"

namespace tui {

std::string goodbye_line(bool had_runner) {
  std::string line = "orvo 대화를 끝냈습니다.";
  if (had_runner) line += " 로컬 러너 연결 해제를 요청했습니다.";
  return line;
}

}  // namespace tui
