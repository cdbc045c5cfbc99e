// Answering the agent's asks and a finished turn's action cards on the
// server, and reading a typed answer to a question with options.
//
//   json::Value reply = ORVO_TRY(chat::post_ask_answer(c, ns, ask_id, "이번만 허용", key));
//
// The answer requests go to "/api/namespaces/{ns}/asks/{ask}/answer" with
// {"answer": text} or {"answers": [[texts of question 1], ...]}, and the
// runner key in X-Orvo-Runner-Key when one is given; an action goes to
// "/api/namespaces/{ns}/turns/{turn}/actions/{action}" with the caller's
// body and gives the reply's "action" (null when missing). None is retried:
// a transport failure is the connect error, a closed ask AskClosed, an
// ended login SessionGone, any other refusal the server's text.
//
// pick_numbered_options(answer, labels, multiple): the answer trimmed and
// split at commas and blanks; when every piece is a number of a label (an
// optional "+" before the digits) and there is one number or several are
// allowed, the labels of those numbers in the order typed, repeats dropped;
// otherwise the trimmed answer itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/json.h"
#include "client/client.h"

namespace orvo::chat {

Result<remote::json::Value> post_ask_answer(const client::Client& c, uint64_t namespace_id,
                                            int64_t ask_id, std::string_view answer,
                                            const std::optional<std::string>& runner_key);
Result<remote::json::Value> post_ask_answers(const client::Client& c, uint64_t namespace_id,
                                             int64_t ask_id,
                                             const std::vector<std::vector<std::string>>& answers,
                                             const std::optional<std::string>& runner_key);
Result<remote::json::Value> post_turn_action(const client::Client& c, uint64_t namespace_id,
                                             uint64_t turn_id, uint64_t action,
                                             const remote::json::Value& body);

std::vector<std::string> pick_numbered_options(std::string_view answer,
                                               const std::vector<std::string>& labels,
                                               bool multiple);

}  // namespace orvo::chat
