#include "tui/keys/perform.h"

#include <string>

#include "tui/cards/answer.h"
#include "tui/state/notice.h"
#include "tui/work/open_conversation.h"
#include "tui/work/project_workers.h"
#include "tui/work/send.h"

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
  if (const auto* card = std::get_if<effect::AnswerCard>(&effect)) {
    answer_card(state, card->answer, now);
    return {};
  }
  if (const auto* submit = std::get_if<effect::SubmitMessage>(&effect)) {
    submit_message(state, submit->text);
    return {};
  }
  if (const auto* open = std::get_if<effect::OpenConversation>(&effect)) {
    if (open->id <= 0) return fail(Error("열 수 없는 대화 번호입니다"));
    spawn_open_conversation(state, static_cast<uint64_t>(open->id));
    return {};
  }
  if (const auto* project = std::get_if<effect::OpenProject>(&effect)) {
    spawn_open_project(state, project->project);
    return {};
  }
  if (std::holds_alternative<effect::SaveMemo>(effect)) {
    orvo::chat::save_memo(state.memo);
    return {};
  }
  return fail(not_in_build(what_of(effect)));
}

void perform_all(TuiState& state, const KeyEffects& effects, Instant now) {
  for (const KeyEffect& e : effects) {
    Result<void> r = perform(state, e, now);
    if (!r && !std::holds_alternative<effect::SaveMemo>(e))
      flash(state, r.error().render(), kNoticeError, now);
  }
}

}  // namespace tui
