// Putting a newer release in place of the running executable.
//   install_release(c, release)   probe the install folder, download into a
//       fresh private folder, check size and SHA-256, unpack the one member
//       "orvo" with the system's tar, swap it in; the executable's path on
//       success. The temporary folder is removed after every attempt.
//   can_write_folder(folder)      a new file can be made there
//   download_release(c, release, folder)   GET /api/clients/{file} (200 MiB
//       at most) into the folder, verified
//   verify_download(file, release)   size and SHA-256 (either case) as
//       announced; otherwise the file is deleted
//   sha256_file_hex(file)         64 lower-case hexadecimal digits
//   unpack_archive(archive, member, folder)   "-xf" for a .zip, else "-xzf";
//       the extracted member, which must be a regular file
//   swap_executable(fresh, exe)   copies fresh to ".{name}.new.{pid}" (mode
//       0755), moves exe aside to "{name}.old" (or "{name}.old.{pid}" when a
//       file of that name stays), renames the copy in; when that last rename
//       fails the old file is moved back and the copy removed
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "client/client.h"
#include "remote/wire/release.h"

namespace orvo::update {

inline constexpr const char* kArchiveMember = "orvo";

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

// rename(from, to) as the system's: 0, or -1 with errno set.
using RenameFn = std::function<int(const char* from, const char* to)>;
Result<void> swap_executable(const std::string& fresh, const std::string& exe,
                             const RenameFn& rename_fn = ::rename);

}  // namespace orvo::update
