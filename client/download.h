// Server files fetched into memory or into a file.
//   download_bytes(c, path)              a 2xx body of at most 50 MiB
//   download_to_file(c, path, target, limit)
//       a 200 body written through ".{name}.{pid}[-n].part" beside the target
//       and renamed over it; a body over `limit` bytes is refused and leaves
//       no file behind; nothing is created for another status
// Paths come from the server's data and must pass safe_api_url.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"

namespace orvo::client {

inline constexpr size_t kDownloadBytesLimit = size_t{50} << 20;
inline constexpr uint64_t kNoLimit = UINT64_MAX;

Result<std::string> download_bytes(const Client& c, std::string_view path);
Result<uint64_t> download_to_file(const Client& c, std::string_view path, const std::string& target,
                                  uint64_t limit);

// The temporary name of try n (0, 1, ... 20) for a target.
std::string download_temp_path(const std::string& target, unsigned n);

}  // namespace orvo::client
