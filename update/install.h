// Putting a newer release in place of the running executable.
//   install_release(c, release)   probe the install folder, download into a
//       fresh private folder, check size and SHA-256, unpack the one member
//       "orvo" with the system's tar, swap it in; the executable's path on
//       success. The temporary folder ("update-{owner mark}" among the run
//       folders) is removed after every attempt, and by a later start when
//       the install was killed. A write past the file-size limit fails with
//       the system's reason instead of killing the process.
//   can_write_folder(folder)      a new file can be made there
//   download_release(c, release, folder)   GET /api/clients/{file} into the
//       folder, stopped as soon as the body passes the size the release
//       announced (at most 200 MiB), verified
//   verify_download(file, release)   size and SHA-256 (either case) as
//       announced; otherwise the file is deleted
//   sha256_file_hex(file)         64 lower-case hexadecimal digits
//   unpack_archive(archive, member, folder)   gzip unless it is a .zip; only
//       that member, of at most 200 MiB, unpacked as os/untar.h does; the
//       extracted member, which must be a regular file
//   swap_executable(fresh, exe)   copies fresh to ".{name}.new.{pid}" (mode
//       0755) and checks that copy (update/new_program.h); keeps the old
//       file under "{name}.old" (or "{name}.old.{pid}" when a file of that
//       name stays) by a hard link, or a copy where the file system has no
//       links; then renames the new copy over exe. The installed path names
//       the old program or the new one at every instant, never nothing. Any
//       failure leaves exe as it was and removes the copy and the old name.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"
#include "remote/wire/release.h"
#include "update/new_program.h"

namespace orvo::update {

inline constexpr const char* kArchiveMember = "orvo";
// The run folders of installs: "update-{owner mark}".
inline constexpr std::string_view kRunFolderKind = "update";

Result<std::string> install_release(const client::Client& c, const remote::wire::Release& release);
// The same for a given executable path.
Result<std::string> install_release_at(const client::Client& c,
                                       const remote::wire::Release& release,
                                       const std::string& exe);

bool can_write_folder(const std::string& folder);
Result<std::string> download_release(const client::Client& c, const remote::wire::Release& release,
                                     const std::string& folder);
Result<void> verify_download(const std::string& file, const remote::wire::Release& release);
Result<std::string> sha256_file_hex(const std::string& file);
Result<std::string> unpack_archive(const std::string& archive, const std::string& member,
                                   const std::string& folder);

// The steps of a swap that tests replace. link and rename as the system's:
// 0, or -1 with errno set.
struct SwapSteps {
  std::function<Result<void>(const std::string& program)> check = check_new_program;
  std::function<int(const char* from, const char* to)> link = ::link;
  std::function<int(const char* from, const char* to)> rename = ::rename;
};
Result<void> swap_executable(const std::string& fresh, const std::string& exe,
                             const SwapSteps& steps = {});

}  // namespace orvo::update
