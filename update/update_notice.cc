/*
 * Decides whether a version still has to be announced and records it in the same call, so a second
 * question about it gives false. Each client kind has a file of its own.
 */
#include "update/update_notice.h"

#include <fstream>

#include "base/utf8.h"
#include "os/folders.h"
#include "os/small_file.h"

namespace orvo::update {

bool should_notify_version(NoticeKind kind, std::string_view version) {
  return should_notify_version_in(os::config_dir(), kind, version);
}

bool should_notify_version_in(const std::string& config_folder, NoticeKind kind,
                              std::string_view version) {
  const std::string path = os::join_path(
      config_folder, kind == NoticeKind::Cli ? "update-notified-cli" : "update-notified-desktop");
  // The file holds one version; a longer one is no note of ours.
  if (const auto noted = os::read_small_file(path, 4096); noted && utf8::trim(*noted) == version)
    return false;
  // A failed write is not reported; the version is then announced again next time.
  if (os::make_folders(config_folder)) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << version;
  }
  return true;
}

}  // namespace orvo::update
