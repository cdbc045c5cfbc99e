// Taking back the last request of a conversation and cancelling that undo:
// the server drops the request and its answer and, through the local runner,
// puts the files it changed back.
//
//   UndoOutcome u = ORVO_TRY(chat::undo_last_turn(c, ns, conv, link, std::nullopt));
//   print(u.report);   // "요청을 되돌리고 파일 2개를 그 전으로 돌렸습니다. 되돌리기 취소는 /redo"
//
// An undo first cancels the conversation's queued and running turns and
// waits (rechecking every 500 ms, at most 60 s) until none is left. Hand-
// changed, unrestorable or locked files make the server refuse with 409 and
// reason "undo_check"; that refusal becomes an error whose text lists them
// and names the command to repeat with "keep" or "overwrite".
// Paths: POST .../turns/{turn}/cancel, .../conversations/{id}/revert and
// .../unrevert, each with X-Orvo-Runner-Key when a runner is linked.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"
#include "runner/connect/link.h"

namespace orvo::chat {

enum class UndoChoice { Keep, Overwrite };

struct UndoOutcome {
  std::string report;
  std::string request;  // the text of the request taken back
};

struct UndoTiming {
  std::chrono::milliseconds limit{60'000};
  std::chrono::milliseconds pause{500};
};

// No word: none; "keep" or "overwrite"; anything else the error.
Result<std::optional<UndoChoice>> parse_undo_choice(const std::optional<std::string>& word);

Result<UndoOutcome> undo_last_turn(const client::Client& c, int64_t namespace_id,
                                   int64_t conversation_id,
                                   const std::shared_ptr<connect::RunnerLink>& runner,
                                   std::optional<UndoChoice> choice, UndoTiming timing = {});
Result<std::string> redo_revert(const client::Client& c, int64_t namespace_id,
                                int64_t conversation_id,
                                const std::shared_ptr<connect::RunnerLink>& runner,
                                std::optional<UndoChoice> choice);

// The refusal a reply stands for, or none.
std::optional<Error> undo_check_error(const client::ServerReply& reply, std::string_view command);
std::string undo_check_report(const remote::json::Value& check, std::string_view command);
// "{label} {count}개: {first ten entries}" and " 외 {n}개" for the rest.
std::string list_with_count(std::string_view label, uint64_t count,
                            const std::vector<std::string>& entries);
std::string restore_report(const remote::json::Value& result);
std::string revert_report(const remote::json::Value& result);

// X-Orvo-Runner-Key of a registered linked runner; none without one.
client::Headers runner_key_headers(const std::shared_ptr<connect::RunnerLink>& runner);
client::Headers runner_key_headers(connect::RunnerLink& runner);

}  // namespace orvo::chat
