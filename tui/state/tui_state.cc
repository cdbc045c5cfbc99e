/*
 * Builds the first screen state by moving the start values in and settling namespace and model by
 * precedence; other fields keep their defaults.
 */
#include "tui/state/tui_state.h"

namespace tui {

TuiState new_state(StateStart start) {
  TuiState s;
  s.server = std::move(start.server);
  s.user = std::move(start.user);
  s.client = std::move(start.client);
  s.runner = std::move(start.runner);
  s.vm = start.vm;
  if (!start.namespace_flag.empty())
    s.namespace_name = std::move(start.namespace_flag);
  else if (start.memo.namespace_name)
    s.namespace_name = *start.memo.namespace_name;
  else
    s.namespace_name = "default";
  s.resume_request = start.resume;
  // An empty model id is no model: it is never kept nor sent.
  const auto chosen = [](const std::optional<std::string>& m) { return m && !m->empty(); };
  // An empty flag falls through to the memo: "" with "m-memo" gives "m-memo".
  if (chosen(start.model_flag))
    s.model = start.model_flag;
  else if (chosen(start.memo.model))
    s.model = start.memo.model;
  s.allow_external = start.allow_external;
  // Moved after the namespace and model were copied out of it; moving it earlier would leave those
  // reads a moved-from memo.
  s.memo = std::move(start.memo);
  s.release_checked_at = start.now;
  s.notice_at = start.now;
  s.theme = std::move(start.theme);
  s.events_tx = std::move(start.events_tx);
  return s;
}

}  // namespace tui
