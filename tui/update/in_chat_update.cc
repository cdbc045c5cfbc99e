/*
 * Checks whether the screen is free for an install, and runs one on a worker.
 * install_pending_update raises update_installing before it spawns the worker, so a second call
 * stops at that flag. The worker holds its own sender, client and release and reports back by an
 * UpdateInstalled event, whose handling lowers the flag.
 */
#include "tui/update/in_chat_update.h"

#include "base/version.h"
#include "runner/connect/link.h"
#include "tui/loop/panic.h"
#include "tui/message/error_text.h"
#include "tui/state/notice.h"
#include "update/in_chat.h"
#include "update/install.h"
#include "update/texts.h"

namespace tui {

bool is_idle(const TuiState& state) {
  if (state.update_installing || state.turn_stop || !state.cards.empty() ||
      state.overlay.index() != 0 || !state.input.chars.empty()) {
    return false;
  }
  for (const auto& [id, run] : state.run_states) {
    // A finished run may stay in the map, so the state decides and not the presence of an entry.
    if (run.state == "running") return false;
  }
  if (!state.runner || !state.runner->state) return true;
  return !orvo::exec::any_command_running(*state.runner->state);
}

void install_pending_update(TuiState& state, Instant now) {
  // Cleared ahead of both early returns, so a deferred request is spent even when nothing starts.
  state.update_pending = false;
  if (state.update_installing) {
    flash(state, kInstallInFlightText, kNoticePlain, now);
    return;
  }
  if (!state.pending_release) return;
  state.update_installing = true;
  // A copy: the kept release stays in the state, while this one is moved into the worker after
  // both notices have read it.
  remote::wire::Release release = *state.pending_release;
  std::string notice;
  for (const std::string& line : remote::update::install_notice(orvo::kVersion, release)) {
    if (!notice.empty()) notice += "\n";
    notice += line;
  }
  push_notice(state, std::move(notice), kNoticePlain);
  push_notice(state, orvo::update::download_line(release), kNoticePlain);
  const EventSender& tx = state.events_tx;
  spawn_worker(
      [tx, client = state.client, release = std::move(release)] {
        Result<std::string> done =
            client ? orvo::update::install_release(*client, release) : fail("서버 연결이 없습니다");
        if (done) {
          send_event(tx, ev::UpdateInstalled{false, release.version});
        } else {
          send_event(tx, ev::UpdateInstalled{true, error_text(done.error())});
        }
      },
      [tx](const Error& e) {
        // An error of the worker must be answered too, or update_installing would stay set and
        // block later installs.
        send_event(tx, ev::UpdateInstalled{true, error_text(e)});
      });
}

}  // namespace tui
