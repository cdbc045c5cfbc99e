/*
 * Maps each effect to a controller call. perform_all walks the list in order and passes each
 * effect to perform, which picks a branch from the effect's type at compile time. They share one
 * TuiState, so a later effect sees what an earlier one changed there.
 */
#include "tui/keys/perform.h"

#include <string>

#include "chat/memo.h"
#include "tui/cards/answer.h"
#include "tui/slash/changes.h"
#include "tui/slash/mode_model.h"
#include "tui/slash/run.h"
#include "tui/state/notice.h"
#include "tui/work/open_conversation.h"
#include "tui/work/project_workers.h"
#include "tui/work/send.h"

namespace tui {

Result<void> perform(TuiState& state, const KeyEffect& effect, Instant now) {
  return std::visit(
      [&](const auto& e) -> Result<void> {
        using E = std::decay_t<decltype(e)>;
        // An effect type with no branch still compiles and returns success without doing anything,
        // so a new one needs its branch here.
        if constexpr (std::is_same_v<E, effect::AnswerCard>) {
          answer_card(state, e.answer, now);
        } else if constexpr (std::is_same_v<E, effect::SubmitMessage>) {
          submit_message(state, e.text);
        } else if constexpr (std::is_same_v<E, effect::RunSlashCommand>) {
          run_slash_command(state, e.line, now);
        } else if constexpr (std::is_same_v<E, effect::SetMode>) {
          set_mode(state, e.mode);
        } else if constexpr (std::is_same_v<E, effect::SetModel>) {
          set_model(state, e.model);
        } else if constexpr (std::is_same_v<E, effect::OpenConversation>) {
          // Tested before the cast, since -1 would turn into 18446744073709551615 as an unsigned
          // id. No other branch returns an error.
          if (e.id <= 0) return fail(Error("열 수 없는 대화 번호입니다"));
          spawn_open_conversation(state, static_cast<uint64_t>(e.id));
        } else if constexpr (std::is_same_v<E, effect::OpenProject>) {
          spawn_open_project(state, e.project);
        } else if constexpr (std::is_same_v<E, effect::DownloadFile>) {
          download_generated_file(state, e.id, e.name);
        } else if constexpr (std::is_same_v<E, effect::SaveMemo>) {
          orvo::chat::save_memo(state.memo);
        }
        return {};
      },
      effect);
}

// A failure does not end the loop: its error is flashed and the next effect still runs.
void perform_all(TuiState& state, const KeyEffects& effects, Instant now) {
  for (const KeyEffect& e : effects) {
    Result<void> r = perform(state, e, now);
    if (!r && !std::holds_alternative<effect::SaveMemo>(e))
      flash(state, r.error().render(), kNoticeError, now);
  }
}

}  // namespace tui
