// Which release files fit a computer, and which release records may be
// downloaded at all.
//   asset_names(kind, system, processor, package)
//       the file names to ask the server for, in order; empty for a computer
//       no file is made for ("windows", "macos", "linux"; processor
//       "x86_64"/"amd64" or "arm64"/"aarch64")
//   check_release(release)
//       a SHA-256 of 64 hexadecimal digits, a size of 1 byte to 200 MiB and
//       a file name "orvo-..." of letters, digits, '.', '_' and '-'; else
//       the message that explains the refusal
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "remote/wire/release.h"

namespace remote::update {

enum class ClientKind { Cli, Desktop };

inline constexpr uint64_t kMaxReleaseBytes = 209715200;

std::vector<std::string> asset_names(ClientKind kind, std::string_view system,
                                     std::string_view processor, bool package);
Result<void> check_release(const wire::Release& release);

}  // namespace remote::update
