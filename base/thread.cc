/*
 * Builds the refusal error from the system's reason, with `what` as its context.
 */
#include "base/thread.h"

#include <string>

namespace orvo {

Error thread_refused(std::string_view what, const std::system_error& e) {
  return Error("새 스레드를 시작하지 못했습니다: " + std::string(e.what()))
      .context(std::string(what));
}

}  // namespace orvo
