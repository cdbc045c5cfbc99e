#include "tui/loop/first_requests.h"

#include "tui/state/notice.h"

namespace tui {

void start_first_requests(TuiState& state, const FirstRequests&) {
  push_notice(state, std::string(kProjectWorkersMissing), kNoticeError);
}

}  // namespace tui
