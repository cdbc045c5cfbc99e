/*
 * Turns an answer into one POST and the server's reply into a Result. The public senders build a
 * path and a JSON body and share one helper, which separates a request that got no reply from one
 * the server refused. Reading a typed answer is apart from this: it works on text alone, and its
 * list has the shape of one question's entry in post_ask_answers.
 */
#include "chat/asks.h"

#include <algorithm>

#include "base/utf8.h"
#include "client/device/number_tokens.h"
#include "runner/connect/link.h"

namespace orvo::chat {
namespace {

using remote::json::Value;

std::string answer_path(uint64_t namespace_id, int64_t ask_id) {
  return "/api/namespaces/" + std::to_string(namespace_id) + "/asks/" + std::to_string(ask_id) +
         "/answer";
}

// Without a key the header is left out altogether, not sent empty.
client::Headers key_header(const std::optional<std::string>& runner_key) {
  client::Headers h;
  if (runner_key) h.emplace_back(std::string(connect::kRunnerKeyHeader), *runner_key);
  return h;
}

Result<Value> post_checked(const client::Client& c, const std::string& path, const Value& body,
                           const client::Headers& headers) {
  client::Sent sent = client::post(c, path, body, headers);
  if (!sent) return std::unexpected(client::connect_error(c, sent.error()));
  return client::check_status(std::move(*sent));
}

}  // namespace

Result<Value> post_ask_answer(const client::Client& c, uint64_t namespace_id, int64_t ask_id,
                              std::string_view answer,
                              const std::optional<std::string>& runner_key) {
  remote::json::Object body;
  body.put("answer", std::string(answer));
  return post_checked(c, answer_path(namespace_id, ask_id), Value(std::move(body)),
                      key_header(runner_key));
}

Result<Value> post_ask_answers(const client::Client& c, uint64_t namespace_id, int64_t ask_id,
                               const std::vector<std::vector<std::string>>& answers,
                               const std::optional<std::string>& runner_key) {
  remote::json::Object body;
  body.put("answers", remote::json::array_of(answers));
  return post_checked(c, answer_path(namespace_id, ask_id), Value(std::move(body)),
                      key_header(runner_key));
}

Result<Value> post_turn_action(const client::Client& c, uint64_t namespace_id, uint64_t turn_id,
                               uint64_t action, const Value& body) {
  const std::string path = "/api/namespaces/" + std::to_string(namespace_id) + "/turns/" +
                           std::to_string(turn_id) + "/actions/" + std::to_string(action);
  Value reply = ORVO_TRY(post_checked(c, path, body, {}));
  const Value* a = reply.find("action");
  // The found value points into reply, so it is copied out before reply goes away.
  return a ? *a : Value();
}

std::vector<std::string> pick_numbered_options(std::string_view answer,
                                               const std::vector<std::string>& labels,
                                               bool multiple) {
  const std::string_view trimmed = utf8::trim(answer);
  std::vector<size_t> numbers;
  bool all_numbers = true;
  size_t start = 0;
  // The <= lets an empty text make one pass; after the last piece start is size + 1, which ends
  // the loop.
  while (start <= trimmed.size()) {
    size_t end = trimmed.find_first_of(", ", start);
    if (end == std::string_view::npos) end = trimmed.size();
    const std::string_view piece = trimmed.substr(start, end - start);
    // Two separators in a row, as in "1, 3", leave an empty piece between them, which is passed
    // over.
    if (!piece.empty()) {
      std::optional<uint64_t> n = device::choice_number(piece, labels.size());
      if (!n) {
        all_numbers = false;
        break;
      }
      numbers.push_back(static_cast<size_t>(*n));
    }
    start = end + 1;
  }
  // Repeats still count here: "2 2" holds two numbers, so where one choice is allowed it stays
  // text.
  if (all_numbers && !numbers.empty() && (multiple || numbers.size() == 1)) {
    std::vector<std::string> out;
    for (size_t n : numbers) {
      const std::string& label = labels[n - 1];
      // Compared by label text, so two options with the same label also give one entry.
      if (std::find(out.begin(), out.end(), label) == out.end()) out.push_back(label);
    }
    return out;
  }
  return {std::string(trimmed)};
}

}  // namespace orvo::chat
