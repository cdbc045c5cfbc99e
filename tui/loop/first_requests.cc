/*
 * Packs the start choices and the repository facts into one ScreenStart.
 */
#include "tui/loop/first_requests.h"

#include "tui/work/project_workers.h"

namespace tui {

void start_first_requests(TuiState& state, const FirstRequests& requests) {
  // The memo flag is negated on its way in.
  start_screen_workers(state, ScreenStart{requests.project_choice, !requests.choice_from_memo,
                                          requests.continue_last, repo_facts(state)});
}

}  // namespace tui
