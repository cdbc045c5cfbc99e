#include "tui/keys/perform.h"

#include <string>

#include "chat/memo.h"
#include "tui/cards/answer.h"
#include "tui/slash/changes.h"
#include "tui/slash/mode_model.h"
#include "tui/slash/run.h"
#include "tui/state/notice.h"

namespace tui {

namespace {

Error not_in_build(std::string_view what) {
  return Error(std::string(what) + " 아직 이 빌드에 들어 있지 않습니다");
}

std::string_view what_of(const KeyEffect& e) {
  return std::visit(
      [](const auto& v) -> std::string_view {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, effect::SubmitMessage>) return "메시지 보내기는";
        if constexpr (std::is_same_v<V, effect::RunSlashCommand>) return "화면의 슬래시 명령은";
        if constexpr (std::is_same_v<V, effect::AnswerCard>) return "카드 응답은";
        if constexpr (std::is_same_v<V, effect::SetMode>) return "실행 권한 바꾸기는";
        if constexpr (std::is_same_v<V, effect::SetModel>) return "모델 바꾸기는";
        if constexpr (std::is_same_v<V, effect::OpenConversation>) return "대화 열기는";
        if constexpr (std::is_same_v<V, effect::OpenProject>) return "프로젝트 열기는";
        if constexpr (std::is_same_v<V, effect::DownloadFile>) return "파일 내려받기는";
        if constexpr (std::is_same_v<V, effect::SaveMemo>) return "선택 기억하기는";
      },
      e);
}

}  // namespace

Result<void> perform(TuiState& state, const KeyEffect& effect, Instant now) {
  return std::visit(
      [&](const auto& e) -> Result<void> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, effect::AnswerCard>) {
          answer_card(state, e.answer, now);
        } else if constexpr (std::is_same_v<E, effect::RunSlashCommand>) {
          run_slash_command(state, e.line, now);
        } else if constexpr (std::is_same_v<E, effect::SetMode>) {
          set_mode(state, e.mode);
        } else if constexpr (std::is_same_v<E, effect::SetModel>) {
          set_model(state, e.model);
        } else if constexpr (std::is_same_v<E, effect::DownloadFile>) {
          download_generated_file(state, e.id, e.name);
        } else if constexpr (std::is_same_v<E, effect::SaveMemo>) {
          orvo::chat::save_memo(state.memo);
        } else {
          return fail(not_in_build(what_of(effect)));
        }
        return {};
      },
      effect);
}

void perform_all(TuiState& state, const KeyEffects& effects, Instant now) {
  for (const KeyEffect& e : effects) {
    Result<void> r = perform(state, e, now);
    if (!r && !std::holds_alternative<effect::SaveMemo>(e))
      flash(state, r.error().render(), kNoticeError, now);
  }
}

}  // namespace tui
