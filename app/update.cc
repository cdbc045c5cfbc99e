// `orvo update`: ask the server for a newer release and put it in place of
// this executable; the new version runs from the next start.
#include <ostream>

#include "app/main.h"
#include "app/options.h"
#include "base/version.h"
#include "client/client.h"
#include "remote/texts/display.h"
#include "update/confirm.h"
#include "update/fetch_release.h"
#include "update/in_chat.h"
#include "update/install.h"
#include "update/texts.h"

namespace orvo {
namespace {

// One client makes both the version check and the download, so the limit has to be long enough for
// the download.
constexpr long kUpdateSeconds = 600;

void print_line(std::ostream& out, const std::string& line) {
  out << remote::clean_display_text(line) << "\n";
}

}  // namespace

Result<void> run_update(const UpdateCmd& cmd, std::ostream& out) {
  const client::Login login = ORVO_TRY(client::require_login(kUpdateSeconds));
  const update::ReleaseCheck check = ORVO_TRY(update::fetch_release(login.client, kVersion));
  if (std::holds_alternative<update::UpToDate>(check)) {
    print_line(out, std::string("지금 버전이 최신입니다. (") + kVersion + ")");
    return {};
  }
  // The server has a newer version but no file for this computer. Like being up to date, that ends
  // the command with success.
  if (const auto* none = std::get_if<update::NoAsset>(&check)) {
    print_line(out, remote::update::no_asset_yet_text(none->version));
    return {};
  }
  // The other two outcomes have returned above; if ReleaseCheck gained another one, std::get would
  // throw here.
  const auto& release = std::get<remote::wire::Release>(check);
  for (const std::string& line : remote::update::install_notice(kVersion, release))
    print_line(out, line);
  // With --check the command ends here, before the question and the download.
  if (cmd.check) {
    print_line(out, "orvo update 로 업데이트합니다.");
    return {};
  }
  // Pushes the notice out of the buffer, so the user can read it before being asked.
  out.flush();
  // The version comes from the server and does not pass through print_line here, so it is cleaned
  // on its own.
  const bool yes =
      ORVO_TRY(update::confirm_update(remote::clean_display_text(release.version), cmd.yes));
  if (!yes) {
    print_line(out, "업데이트하지 않았습니다.");
    return {};
  }
  print_line(out, update::download_line(release));
  out.flush();
  auto installed = update::install_release(login.client, release);
  if (!installed) return fail(remote::update::update_failed_text(installed.error().render()));
  print_line(out, remote::update::swapped_next_run_text(release.version) + " (" + *installed + ")");
  return {};
}

}  // namespace orvo
