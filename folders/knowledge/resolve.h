// Settling one conflict the knowledge sync recorded, by the user's choice:
// keep the local file (it is sent to the server against the rev the conflict
// was raised at) or take the server's side (the conflict copy, or for a file
// the server dropped, moving the local file aside). The state is saved once,
// at the end, only on success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "folders/knowledge/requests.h"

namespace orvo::filesync {

// "충돌 기록이 없습니다" without a record for the path; "그사이 서버에서 또
// 바뀌었습니다. 다시 동기화한 뒤 고르십시오" when the server's item changed again.
Result<void> resolve_conflict(KnowledgeTransport& server, const std::string& folder, int64_t ns,
                              std::string_view path, bool keep_local);

}  // namespace orvo::filesync
