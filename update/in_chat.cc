/*
 * Carries out an update from within a chat: it prints the notice and the download line, installs
 * the release and prints how that ended. The result tells the caller whether the executable was
 * replaced.
 */
#include "update/in_chat.h"

#include <ostream>

#include "base/version.h"
#include "remote/texts/display.h"
#include "update/install.h"
#include "update/texts.h"
#include "update/update.h"

namespace orvo::update {

std::string download_line(const remote::wire::Release& release) {
  return "다운로드 중: " + release.file + " (" + std::to_string(release.size) + " 바이트)";
}

bool update_in_chat(const client::Client& c, const remote::wire::Release& release, bool cont,
                    std::ostream& out) {
  // Flushes after each line, so the download line is visible while install_release blocks.
  auto show = [&](const std::string& line) {
    out << remote::clean_display_text(line) << "\n";
    out.flush();
  };
  for (const std::string& line : remote::update::install_notice(kVersion, release)) show(line);
  show(download_line(release));
  auto installed = install_release(c, release);
  if (!installed) {
    show(remote::update::update_failed_text(installed.error().render()));
    return false;
  }
  show(remote::update::swapped_restart_text(release.version, false));
  // Reached only after a successful install, so a failure leaves the relaunch flags unset.
  mark_installed(cont);
  return true;
}

}  // namespace orvo::update
