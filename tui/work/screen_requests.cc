#include "tui/work/screen_requests.h"

#include <string_view>

#include "tui/state/notice.h"

namespace tui {
namespace {

void not_in_build(TuiState& state, std::string_view what) {
  flash(state, std::string(what) + " 아직 이 빌드에 들어 있지 않습니다", kNoticeError);
}

}  // namespace

void submit_message(TuiState& state, std::string) {
  not_in_build(state, "메시지 보내기는");
}

void open_conversation_picker(TuiState& state, bool) {
  not_in_build(state, "대화 선택은");
}

void refresh_conversation_lists(TuiState&) {
  // Lists are refreshed quietly: a list that cannot be read stays as it was.
}

void open_project_picker(TuiState& state) {
  not_in_build(state, "프로젝트 선택은");
}

}  // namespace tui
