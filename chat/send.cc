/*
 * Takes one message from model choice to the end of its turn. Consent is settled before the turn
 * is created, so a refusal returns an error without a turn having been posted. The state is
 * updated on the way: the chosen model, a remembered yes and the conversation stay in it for the
 * next message, and the memo is saved after a yes and again once the turn exists.
 */
#include "chat/send.h"

#include <ctime>

#include "base/utf8.h"
#include "chat/conversations.h"
#include "chat/memo.h"
#include "chat/model_consent.h"
#include "chat/models.h"
#include "chat/run_printer.h"
#include "chat/run_turn.h"
#include "chat/turns.h"
#include "os/console.h"
#include "remote/texts/text.h"
#include "runner/exec/state.h"

namespace orvo::chat {
namespace {

// The local work folder, when the work happens there.
std::optional<std::string> work_folder(const ChatState& state) {
  if (!state.runner || state.vm || !state.runner->state) return std::nullopt;
  const std::string& folder = state.runner->state->info.folder;
  // The folder goes into the consent key and the notice text, so one that is empty or not valid
  // UTF-8 counts as no folder.
  if (folder.empty() || !utf8::is_valid(folder)) return std::nullopt;
  return folder;
}

bool stdout_is_console() {
  return os::enable_terminal_output();
}

// The consent card; true for a yes, which is remembered.
bool ask_consent(ChatState& state, const ConsentRecord& record) {
  print_line(state, text::mark_yellow("\n외부 모델 전송 확인"));
  for (const std::string& l : consent_notice_lines(record)) print_line(state, "  " + l);
  print_line(state, text::mark_dim("  동의한 모델은 같은 작업 환경에서 다시 확인하지 않습니다."));
  if (os::in_classic_console()) {
    print_line(state, text::mark_dim("  한글 입력 상태에서는 예는 1, 아니오는 2를 입력하십시오."));
  }
  (void)flush_pending_input(state);
  // End of input or a read error becomes an empty answer, which counts as no.
  const std::string answer = read_answer_line(state, "  전송하시겠습니까? [y/N] ").value_or("");
  if (!is_yes_answer(answer)) return false;
  const std::time_t now = std::time(nullptr);
  // std::time gives -1 on failure; storing 0 avoids turning that into a huge unsigned number.
  state.memo.external[record.key] = now > 0 ? static_cast<uint64_t>(now) : 0;
  save_memo(state.memo);
  return true;
}

}  // namespace

Result<bool> send_message(ChatState& state, std::string_view text) {
  // A fetched default is kept in the state, so later messages don't ask for it again.
  if (!state.model) state.model = fetch_models(*state.client);
  if (!state.model) {
    return fail("사용할 수 있는 모델이 없습니다. 관리자에게 모델 권한을 요청하십시오.");
  }
  const uint64_t ns = static_cast<uint64_t>(state.namespace_id);
  const std::optional<remote::json::Value> entry =
      ORVO_TRY(fetch_model_entry(*state.client, ns, *state.model, print_restart_notice));
  const std::optional<std::string> folder = work_folder(state);
  // Asking needs both an interactive chat and a console on standard output; the console is probed
  // only when the chat is interactive.
  const ConsentCheck check =
      external_consent_check(entry, ns, folder, state.memo.external, state.allow_external,
                             state.interactive && stdout_is_console());
  bool export_confirmed = false;
  if (auto* c = std::get_if<Confirmed>(&check)) {
    export_confirmed = c->export_confirmed;
  } else if (auto* r = std::get_if<Refused>(&check)) {
    return std::unexpected(r->error);
  } else if (!ask_consent(state, std::get<NeedsConsent>(check).record)) {
    return fail("외부 모델로 전송하지 않았습니다. 사내 모델은 /model 에서 선택합니다.");
  } else {
    export_confirmed = true;
  }
  const TurnIds ids = ORVO_TRY(create_turn(*state.client, ns, text, state.model, export_confirmed,
                                           state.conversation, state.vm ? nullptr : state.runner,
                                           print_restart_notice));
  // Recorded before the turn is followed, so the next message continues this conversation even if
  // following fails.
  state.conversation = ids.conversation_id;
  state.memo.conv[state_conv_memo_key(state)] = ids.conversation_id;
  save_memo(state.memo);
  state.stop->busy.exchange(true);
  // Clears a stop request left over from an earlier turn, which would otherwise apply to this one.
  state.stop->stop_requested.exchange(false);
  state.goal = false;
  // The result is held, not passed on at once, so that busy is cleared on an error as well.
  Result<bool> outcome = follow_goal(state, ids.conversation_id, ids.turn_id);
  state.stop->busy.exchange(false);
  return outcome;
}

}  // namespace orvo::chat
