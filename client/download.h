// Server files fetched into memory or into a file.
//   download_bytes(c, path)              a 2xx body of at most 50 MiB
//   download_to_file(c, path, target, limit[, announced])
//       a 200 body written through ".{name}.{pid}[-n].part" beside the target
//       and renamed over it; a body over `limit` bytes is refused and leaves
//       no file behind; nothing is created for another status. With the
//       size the server announced for the file, the transfer also stops as
//       soon as the body passes that size ("받은 파일이 서버가 알려 준
//       크기(N 바이트)보다 커서 받기를 멈췄습니다"), before a byte past it is
//       written; a shorter body is the caller's to find
// Paths come from the server's data and must pass safe_api_url.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "client/client.h"

namespace orvo::client {

inline constexpr size_t kDownloadBytesLimit = size_t{50} << 20;
inline constexpr uint64_t kNoLimit = UINT64_MAX;

Result<std::string> download_bytes(const Client& c, std::string_view path);
Result<uint64_t> download_to_file(const Client& c, std::string_view path, const std::string& target,
                                  uint64_t limit, std::optional<uint64_t> announced = std::nullopt);

// The temporary name of try n (0, 1, ... 20) for a target.
std::string download_temp_path(const std::string& target, unsigned n);

}  // namespace orvo::client
