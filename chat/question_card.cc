/*
 * Puts one question, or a form of several, to the user in the line chat and posts the answer.
 * question_card picks the card; both cards drop input typed too early, loop on read_card_answer
 * until a line is acceptable, turn option numbers into texts and post. For forms and scope choices
 * a failed post is printed and becomes false; plain answers leave through answer_ask, whose result
 * is passed on unchanged.
 */
#include "chat/question_card.h"

#include <vector>

#include "base/utf8.h"
#include "chat/answer_ask.h"
#include "chat/asks.h"
#include "chat/card_input.h"
#include "chat/json_read.h"
#include "client/device/number_tokens.h"
#include "remote/texts/display.h"
#include "remote/texts/text.h"

namespace orvo::chat {
namespace {

using remote::clean_display_text;
using remote::json::Value;

constexpr std::string_view kPrompt = "응답: ";
constexpr std::string_view kIgnored =
    "  질문이 표시되기 전의 입력이므로 무시했습니다. 선택지를 확인하고 다시 응답하십시오.";
constexpr std::string_view kNoEmpty = "  번호나 응답을 입력하십시오. 빈 줄은 입력할 수 없습니다.";

// Returns false so that a caller can return it directly: the error ends here as a printed line and
// does not travel further in the Result.
bool post_failed(const ChatState& state, const Error& e) {
  print_line(state, text::mark_yellow("  응답을 보내지 못했습니다: " + e.render()));
  return false;
}

// The option labels of one question of a form: texts, or objects' "label".
std::vector<std::string> form_labels(const Value& question) {
  std::vector<std::string> labels;
  for (const Value& o : json_array_field(question, "options")) {
    if (o.is_string()) {
      labels.push_back(o.as_string());
    } else if (const Value* l = o.find("label"); l && l->is_string()) {
      labels.push_back(l->as_string());
    }
  }
  return labels;
}

// Collects one list of texts per question, in question order, and posts them together after the
// last one, so half a form is never sent.
Result<bool> form_card(const ChatState& state, int64_t id, const remote::json::Array& questions) {
  // This runs before the first question is printed, while single_card does it after the options,
  // hence "below" in this notice and "above" in the other. Without it, lines typed earlier could
  // be taken as answers.
  if (flush_pending_input(state)) {
    print_line(state, text::mark_yellow("  질문이 표시되기 전에 입력한 내용은 무시했습니다. 아래 "
                                        "선택지를 읽고 번호나 응답을 다시 입력하십시오."));
  }
  std::vector<std::vector<std::string>> answers;
  const size_t count = questions.size();
  for (size_t n = 1; n <= count; ++n) {
    const Value& q = questions[n - 1];
    const std::vector<std::string> labels = form_labels(q);
    const std::string counter =
        count >= 2 ? std::to_string(n) + "/" + std::to_string(count) + " " : std::string();
    const std::string header = json_str_field(q, "header");
    print_line(state, text::mark_bold("\n질문 " + counter + (header.empty() ? "" : header + " · ") +
                                      json_str_field(q, "question")));
    for (size_t i = 1; i <= labels.size(); ++i) {
      const remote::json::Array& options = json_array_field(q, "options");
      const Value* d = i - 1 < options.size() ? options[i - 1].find("description") : nullptr;
      const std::string desc =
          d && d->is_string() ? " — " + clean_display_text(d->as_string()) : "";
      print_line(state,
                 "  [" + std::to_string(i) + "] " + clean_display_text(labels[i - 1]) + desc);
    }
    const bool multiple = json_bool_field(q, "multiple").value_or(false);
    print_line(state,
               text::mark_dim(multiple ? "  번호를 쉼표로 구분해 여러 개 선택하거나 응답을 직접 "
                                         "입력하십시오. 응답할 때까지 대기합니다."
                                       : "  번호를 선택하거나 응답을 직접 입력하십시오. 응답할 "
                                         "때까지 대기합니다."));
    for (;;) {
      std::optional<std::string> line = read_card_answer(state, kPrompt, kIgnored);
      // Ended input drops the answers collected so far, and nothing is posted.
      if (!line) return true;
      // A form question has no default, so a blank line asks again. Each question thus adds
      // exactly one entry to answers.
      if (utf8::trim(*line).empty()) {
        print_line(state, kNoEmpty);
        continue;
      }
      answers.push_back(pick_numbered_options(*line, labels, multiple));
      break;
    }
  }
  Result<Value> r = post_ask_answers(*state.client, static_cast<uint64_t>(state.namespace_id), id,
                                     answers, runner_key_of(state));
  if (!r) return post_failed(state, r.error());
  return true;
}

Result<bool> single_card(ChatState& state, int64_t id, const Value& ask) {
  const std::string kind = json_str_field(ask, "kind");
  std::vector<std::string> options;
  for (const Value& o : json_array_field(ask, "options")) {
    // Numbers are given after this filter, so they match the positions in options: from "a", 5,
    // "b" the card shows [1] a and [2] b, and 2 means b.
    if (o.is_string()) options.push_back(o.as_string());
  }
  const std::string fallback = json_str_field(ask, "default");
  const bool must_answer = json_bool_field(ask, "must_answer").value_or(false);
  print_line(state, text::mark_bold("\n하나를 선택하십시오: " + json_str_field(ask, "question")));
  for (size_t i = 1; i <= options.size(); ++i) {
    print_line(state, "  [" + std::to_string(i) + "] " + clean_display_text(options[i - 1]) +
                          (options[i - 1] == fallback ? " (기본)" : ""));
  }
  if (kind == "scope") {
    print_line(state, text::mark_dim("  번호를 고르거나 화면 이름·경로의 일부를 적으면 그 범위로 "
                                     "다시 만듭니다. 빈 줄이면 고르지 않고 둡니다."));
  } else if (must_answer) {
    print_line(state, text::mark_dim("  되돌리기 어렵거나 조직 밖으로 나가는 작업이므로 응답할 "
                                     "때까지 대기합니다."));
  } else {
    // 90 is shown when the ask gives no usable number. The value serves this hint alone and is not
    // handed to read_card_answer.
    const int64_t timeout = json_i64(ask.find("timeout_s")).value_or(90);
    print_line(state, text::mark_dim("  " + std::to_string(timeout) + "초 안에 응답이 없으면 '" +
                                     fallback +
                                     "' 로 계속합니다. 번호나 직접 입력한 응답을 받고, 빈 줄은 "
                                     "기본값입니다."));
  }
  // Dropped input also switches off the blank-line default for this card, since an Enter meant for
  // something earlier could otherwise pick the default.
  const bool pending = flush_pending_input(state);
  if (pending) {
    print_line(state, text::mark_yellow("  질문이 표시되기 전에 입력한 내용은 무시했습니다. 위 "
                                        "선택지를 읽고 번호나 응답을 다시 입력하십시오."));
  }
  std::string answer;
  for (;;) {
    std::optional<std::string> line = read_card_answer(state, kPrompt, kIgnored);
    if (!line) return true;
    answer = std::string(utf8::trim(*line));
    if (answer.empty() && (must_answer || pending)) {
      print_line(state, kNoEmpty);
      continue;
    }
    break;
  }
  // The indexing below counts on choice_number returning values from 1 to options.size().
  const std::optional<uint64_t> number = device::choice_number(answer, options.size());
  if (kind == "scope") {
    if (answer.empty()) return true;
    if (number) answer = options[*number - 1];
    // Scope answers are posted here rather than through answer_ask because the reply is needed:
    // its turn_id, if there is one, goes into the follow-up slot.
    Result<Value> r = post_ask_answer(*state.client, static_cast<uint64_t>(state.namespace_id), id,
                                      answer, runner_key_of(state));
    if (!r) return post_failed(state, r.error());
    if (std::optional<int64_t> turn = json_i64(r->find("turn_id"))) {
      state.followup_turn.put(*turn);
    }
    return true;
  }
  // With the options yes and no, 2 sends "no", a blank line sends the default, and other text such
  // as maybe goes out as typed, only trimmed.
  if (answer.empty()) {
    answer = fallback;
  } else if (number) {
    answer = options[*number - 1];
  }
  return answer_ask(state, id, answer);
}

}  // namespace

Result<bool> question_card(ChatState& state, const Value& ask) {
  const int64_t id = json_i64(ask.find("id")).value_or(0);
  if (json_str_field(ask, "kind") == "ask") {
    // An ask without a non-empty question list is still shown, as a single card.
    const Value* questions = json_at(ask, "/detail/questions");
    if (questions && questions->is_array() && !questions->as_array().empty()) {
      return form_card(state, id, questions->as_array());
    }
  }
  return single_card(state, id, ask);
}

}  // namespace orvo::chat
