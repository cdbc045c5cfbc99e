/*
 * Asks for a newer release on a worker and hands the screen one ReleaseChecked per query. The
 * query's result and an error of the worker both pass through release_checked, so failures reach
 * the screen as text in the same event.
 */
#include "tui/update/release_check.h"

#include "base/version.h"
#include "tui/loop/panic.h"
#include "tui/message/error_text.h"
#include "update/texts.h"

namespace tui {

ev::ReleaseChecked release_checked(Result<orvo::update::ReleaseCheck> check, bool manual) {
  if (!check) return {error_text(check.error()), manual};
  // The release is moved out of check, which is this function's own by-value copy.
  if (auto* release = std::get_if<remote::wire::Release>(&*check))
    return {std::move(*release), manual};
  if (const auto* none = std::get_if<orvo::update::NoAsset>(&*check))
    return {remote::update::no_asset_yet_text(none->version), manual};
  return {ev::NoNewerRelease{}, manual};
}

void start_release_check(TuiState& state, bool manual, Instant now) {
  // Set before the query runs, so a check that later fails still counts as made.
  state.release_checked_at = now;
  const EventSender& tx = state.events_tx;
  spawn_worker(
      [tx, client = state.client, manual] {
        Result<orvo::update::ReleaseCheck> check =
            client ? orvo::update::fetch_release(*client, orvo::kVersion)
                   : fail("서버 연결이 없습니다");
        send_event(tx, release_checked(std::move(check), manual));
      },
      [tx, manual](const Error& e) { send_event(tx, release_checked(fail(e), manual)); });
}

}  // namespace tui
