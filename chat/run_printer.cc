#include "chat/run_printer.h"

#include <iostream>

#include "base/utf8.h"
#include "chat/answer_ask.h"
#include "chat/answer_text.h"
#include "chat/approval_card.h"
#include "chat/json_read.h"
#include "chat/question_card.h"
#include "remote/texts/display.h"
#include "remote/texts/text.h"
#include "runner/connect/link.h"

namespace orvo::chat {
namespace {

using remote::clean_display_text;
using remote::json::Value;

std::string text_at(const Value& v, std::string_view path) {
  const Value* at = json_at(v, path);
  return at && at->is_string() ? at->as_string() : std::string();
}

Value json_line(std::string_view type, const RunPrinter& p) {
  remote::json::Object o;
  o.put("type", type);
  o.put("conversation", p.conversation);
  o.put("turn", p.turn);
  return Value(std::move(o));
}

void write_json(const RunPrinter& p, Value line) {
  print_json_line(line, *p.state.io.out);
}

void to_stderr(const ChatState& state, const std::string& line) {
  std::lock_guard lock(*state.print_lock);
  *state.io.err << line << '\n';
  state.io.err->flush();
}

AskVerdict card_verdict(const ChatState& state, const Result<bool>& r) {
  if (!r) {
    print_line(state, text::mark_yellow("  " + r.error().render()));
    return AskVerdict::Stop;
  }
  if (*r) return AskVerdict::Keep;
  print_line(state, text::mark_yellow("  응답이 전달되지 않아 다시 질문합니다."));
  return AskVerdict::AskAgain;
}

AskVerdict delivered(bool ok) {
  return ok ? AskVerdict::Keep : AskVerdict::Stop;
}

int64_t ask_id(const Value& ask) {
  return json_i64(ask.find("id")).value_or(0);
}

AskVerdict unattended_approval(const RunPrinter& p, const Value& ask) {
  const std::string cmd = clean_display_text(text_at(ask, "/detail/cmd"));
  to_stderr(p.state, "승인 요청: " + cmd + " · 비대화형이라 거절하고 이어 갑니다");
  if (p.json) {
    Value line = json_line("permission_rejected", p);
    line.as_object().put("cmd", cmd);
    write_json(p, std::move(line));
  }
  return delivered(answer_ask(p.state, ask_id(ask), refusal_option(ask)));
}

// Asks the server to drop the question: {"dismiss": true, "reason": ...}.
bool dismiss(const ChatState& state, int64_t id) {
  remote::json::Object body;
  body.put("dismiss", true);
  body.put("reason", kDismissReason);
  client::Headers headers;
  if (std::optional<std::string> key = runner_key_of(state)) {
    headers.emplace_back(std::string(connect::kRunnerKeyHeader), std::move(*key));
  }
  const std::string path = "/api/namespaces/" + std::to_string(state.namespace_id) + "/asks/" +
                           std::to_string(id) + "/answer";
  client::Sent sent = client::post(*state.client, path, Value(std::move(body)), headers);
  return sent && client::check_status(std::move(*sent)).has_value();
}

AskVerdict unattended_question(const RunPrinter& p, const Value& ask) {
  if (json_str_field(ask, "kind") == "scope") return AskVerdict::Keep;
  to_stderr(p.state, "질문: " + clean_display_text(json_str_field(ask, "question")) +
                         " · 비대화형 실행이므로 응답하지 않고 계속합니다");
  const int64_t id = ask_id(ask);
  if (text_at(ask, "/detail/kind") == "browser") {
    return delivered(answer_ask(p.state, id, refusal_option(ask)));
  }
  if (p.json) {
    Value line = json_line("question_cancelled", p);
    line.as_object().put("question", clean_display_text(json_str_field(ask, "question")));
    write_json(p, std::move(line));
  }
  if (dismiss(p.state, id)) return AskVerdict::Keep;
  return delivered(answer_ask(p.state, id, kDismissReason));
}

void print_model_text(const ChatState& state, std::string_view text) {
  // Split before cleaning, which would make the "\r" of a "\r\n" visible;
  // strip_bold_markers cleans each line.
  std::string_view rest = text;
  for (;;) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    print_line(state, "  " + strip_bold_markers(line));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

}  // namespace

AskVerdict print_run_event(const RunPrinter& p, FollowEvent event) {
  ChatState& state = p.state;
  if (p.json) {
    if (auto* s = std::get_if<follow::StepStarted>(&event)) {
      Value line = json_line("step", p);
      line.as_object().put("tool", s->tool);
      line.as_object().put("text", clean_display_text(s->screen));
      write_json(p, std::move(line));
    } else if (auto* f = std::get_if<follow::StepFailed>(&event)) {
      Value line = json_line("step_failed", p);
      line.as_object().put("text", clean_display_text(f->screen));
      line.as_object().put("refused", f->refused);
      write_json(p, std::move(line));
    }
  }
  if (auto* q = std::get_if<follow::Queued>(&event)) {
    print_line(state, text::mark_dim("  " + q->wait_text));
  } else if (auto* s = std::get_if<follow::StepStarted>(&event)) {
    print_line(state, text::mark_dim("  - " + s->screen));
  } else if (auto* m = std::get_if<follow::ModelText>(&event)) {
    print_model_text(state, m->text);
  } else if (auto* f = std::get_if<follow::StepFailed>(&event)) {
    print_line(state,
               text::mark_dim("    " + std::string(f->refused ? "" : "(실패) ") + f->screen));
  } else if (auto* a = std::get_if<follow::ApprovalAsk>(&event)) {
    if (state.interactive) return card_verdict(state, approval_card(state, a->ask));
    return unattended_approval(p, a->ask);
  } else if (auto* q = std::get_if<follow::QuestionAsk>(&event)) {
    if (state.interactive) return card_verdict(state, question_card(state, q->ask));
    return unattended_question(p, q->ask);
  } else if (std::holds_alternative<follow::CancelSent>(event)) {
    print_line(state, text::mark_yellow("  중지하는 중입니다"));
  } else if (std::holds_alternative<follow::ServerRestarting>(event)) {
    print_restart_notice();
  }
  return AskVerdict::Keep;
}

void print_restart_notice() {
  std::cerr << "  서버가 다시 시작되는 중이라 기다립니다\n";
  std::cerr.flush();
}

void print_runner_log(const RunnerLog& log, std::string_view text) {
  const std::string line = "  [로컬] " + std::string(utf8::trim_start(text));
  std::lock_guard lock(*log.print_lock);
  if (log.prompt) {
    *log.err << clean_display_text(line) << '\n';
    log.err->flush();
  } else {
    *log.out << text::expand_style_marks(text::mark_dim(line), log.color) << '\n';
    log.out->flush();
  }
}

}  // namespace orvo::chat
