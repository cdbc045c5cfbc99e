// The line the full screen ends with on standard output after a normal end:
// "orvo 대화를 끝냈습니다." and, when a local runner was attached, that its
// release was asked for (the server's side of the detach may not have
// answered; the runner itself has stopped).
#pragma once

#include <string>

namespace tui {

std::string goodbye_line(bool had_runner);

}  // namespace tui
