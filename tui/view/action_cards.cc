/*
 * Turns the "actions" of a turn's answer into short lines. render_action_cards makes one
 * ActionRenderer for the turn and feeds it the actions in order; render picks a line by kind
 * first, then by status, and for an open card by kind again. The lines pass through show, which
 * shares seen_ across the turn, so of equal lines the first one stays. Progress lines follow the
 * action's line and bypass seen_, so equal progress of two runs appears twice.
 */
#include "tui/view/action_cards.h"

#include <optional>
#include <string>
#include <vector>
#include "tui/view/fmt.h"

#include "chat/answer_text.h"
#include "remote/texts/display.h"
#include "tui/view/json_read.h"
#include "tui/view/roles.h"

namespace tui::view {
namespace {

using remote::json::Value;

// Label of the kinds that are settled by pressing a card. nullopt tells card() to go on to the
// kinds with wording of their own.
std::optional<std::string_view> confirm_label(std::string_view kind) {
  if (kind == "scope") return "읽기 범위 확인";
  if (kind == "policy") return "정책 바꾸기";
  if (kind == "analyze") return "분석 시작";
  if (kind == "register") return "저장소 등록";
  if (kind == "disconnect") return "연결 해제";
  if (kind == "guide_edit") return "개발 가이드 고치기";
  if (kind == "guide_build") return "개발 가이드 만들기";
  return std::nullopt;
}

// A kind not listed here, or an absent one, is labelled as a database.
std::string_view resource_label(std::string_view res_kind) {
  if (res_kind == "standard") return "표준 문서";
  if (res_kind == "doc") return "문서";
  if (res_kind == "ssh") return "서버(SSH)";
  return "DB";
}

struct RunTexts {
  std::string_view running, completed, failed, stopped;
};
constexpr RunTexts kAnalysis{"저장소를 분석하는 중입니다", "분석을 마쳤습니다.",
                             "분석하지 못했습니다.", "분석을 멈췄습니다."};
// Differs from kAnalysis in the running text alone; the outcomes read the same.
constexpr RunTexts kDbCheck{"DB와 대조하며 분석하는 중입니다", "분석을 마쳤습니다.",
                            "분석하지 못했습니다.", "분석을 멈췄습니다."};
constexpr RunTexts kImport{"문서를 가져오는 중입니다", "가져오기를 마쳤습니다.",
                           "가져오지 못했습니다.", "가져오기를 멈췄습니다."};

// The prefix is a view, so it must point at text that outlives the line, as the literals used here
// do.
struct ActionLine {
  std::string text;
  term::Style style;
  std::string_view prefix = "· ";
};

class ActionRenderer {
 public:
  ActionRenderer(Lines& lines, const TurnEntry& turn, const ViewContext& ctx)
      : lines_(lines), ctx_(ctx), r_(roles_of(ctx.theme)), mine_(turn.created_by == ctx.user) {
    // The summary counts as already shown. Its bold marks are removed first, so "**분석** 시작"
    // matches an action whose message is "분석 시작" and that action adds no line.
    seen_.push_back(orvo::chat::remove_bold_marks(str_member(*turn.answer, "summary")));
  }

  void render(const Value& action) {
    const std::string& kind = str_member(action, "kind");
    const std::string& status = str_member(action, "status");
    const std::string message = remote::clean_display_text(str_member(action, "message"));
    if (kind == "guide") {
      show({"개발 가이드는 웹 화면의 개발 가이드 보기에서 봅니다", r_.muted});
      return;
    }
    // A pointer to open questions gets a line for both kinds. Of the other targets only a "status"
    // that does not point to a run gets one; a "link" stays silent. None of these reach
    // progress().
    if (kind == "link" || kind == "status") {
      const std::string& to = str_member(action, "to");
      if (to == "question")
        show({fmt("확인 필요 {}건은 웹 화면의 코드 분석에서 봅니다", count(action)), r_.muted});
      else if (to != "run" && kind == "status")
        show({"연결된 것은 웹 화면의 자원 화면에서도 봅니다", r_.muted});
      return;
    }
    if (kind == "questions") {
      show({fmt("확인 필요 {}건은 웹 화면의 코드 분석에서 응답합니다", count(action)), r_.muted});
      return;
    }
    show(by_status(action, kind, status, message));
    progress(action, kind);
  }

 private:
  // A count that is missing or not a whole number reads as 0, so 2.5 gives "0건".
  static int64_t count(const Value& action) { return i64_member(action, "count").value_or(0); }

  // Chooses the line by status; kind matters only once a card is open. An unknown status falls
  // through to the plain message, muted.
  ActionLine by_status(const Value& action, const std::string& kind, const std::string& status,
                       const std::string& message) const {
    if (status == "done") return {message, r_.text};
    if (status == "failed") return {message, r_.amber, "! "};
    if (status == "denied")
      return {message.empty() ? "정책은 관리자만 변경할 수 있습니다. 관리자에게 요청하십시오."
                              : message,
              r_.muted};
    if (status == "working" || status == "direct") return {"처리하고 있습니다.", r_.muted};
    if (status == "dismissed") return {"하지 않기로 했습니다.", r_.muted};
    if (status == "confirm" || status == "card") return card(action, kind, message);
    return {message, r_.muted};
  }

  // Wording for an action that waits for an answer. mine_ is tested before details are added, so
  // for the labelled kinds and the project choice another viewer sees neither the address nor the
  // name.
  ActionLine card(const Value& action, const std::string& kind, const std::string& message) const {
    if (const auto label = confirm_label(kind)) {
      if (!mine_) return {fmt("{}: 이 요청을 보낸 사람만 누를 수 있습니다", *label), r_.muted};
      std::string detail;
      if (kind == "register")
        detail = " (" + remote::clean_display_text(str_member(action, "uri")) + ")";
      else if (kind == "disconnect")
        detail = " (\"" + remote::clean_display_text(str_member(action, "name")) + "\")";
      return {fmt("{}{}: 웹이나 앱의 대화에서 누릅니다. 이 터미널의 세션(orvo login)은 "
                  "러너용이라 카드를 누를 수 없습니다.",
                  *label, detail),
              r_.red};
    }
    if (kind == "connect")
      return {fmt("{} 연결 양식에는 비밀번호와 키가 포함되므로 터미널에서는 입력할 수 "
                  "없습니다. 웹 또는 앱의 대화에서 양식에 입력하십시오.",
                  resource_label(str_member(action, "res_kind"))),
              r_.amber, "! "};
    if (kind == "project_pick") {
      if (!mine_) return {"프로젝트 선택: 이 요청을 보낸 사람만 선택할 수 있습니다", r_.red};
      // "inner" may be absent or something other than an object; the parentheses then stay empty.
      const Value* inner = action.find("inner");
      const std::string uri =
          inner && inner->is_object() ? remote::clean_display_text(str_member(*inner, "uri")) : "";
      return {fmt("프로젝트 선택 ({}): 아래 칸의 카드에서 선택합니다.", uri), r_.red};
    }
    if (kind == "upload_consent")
      return {mine_ ? "폴더 업로드 확인: 아래 칸의 카드에서 선택합니다."
                    : "폴더 업로드 확인: 이 요청을 보낸 사람만 선택할 수 있습니다",
              r_.muted};
    if (kind == "guide_questions")
      return {
          "개발 가이드의 결정 필요 항목은 웹이나 앱의 대화 카드나 개발 가이드 화면에서 "
          "응답하십시오.",
          r_.muted};
    return {message, r_.muted};
  }

  // Adds a second line for an action that started a run. It needs a whole-number run_id, so the
  // string "6" gives none, and one of the four kinds below.
  void progress(const Value& action, const std::string& kind) {
    const auto run_id = i64_member(action, "run_id");
    if (!run_id) return;
    if (kind != "scope" && kind != "analyze" && kind != "register" && kind != "connect") return;
    const std::string& res = str_member(action, "res_kind");
    // Only "connect" looks at the resource: a database is compared, documents are imported, and
    // the rest, such as "ssh", read as an analysis.
    const RunTexts& texts = kind != "connect"                   ? kAnalysis
                            : res == "db"                       ? kDbCheck
                            : res == "standard" || res == "doc" ? kImport
                                                                : kAnalysis;
    // A negative id names no run the table can hold.
    const auto it =
        *run_id < 0 ? ctx_.run_states.end() : ctx_.run_states.find(static_cast<uint64_t>(*run_id));
    // A run the table does not know yet is shown as running, so the spinner appears before its
    // first state arrives.
    if (it == ctx_.run_states.end() || it->second.state == "running") {
      push_wrapped_paragraph(lines_, {term::Span(std::string(texts.running), r_.text)}, ctx_.width,
                             {term::Span(std::string(ctx_.spinner) + " ", r_.red)});
      return;
    }
    const RunState& run = it->second;
    // A prefix match, so "completed_with_notes" also counts as completed.
    if (run.state.starts_with("completed")) {
      std::string text(texts.completed);
      // Shown in whole seconds: 1499 ms is 1.499 and prints as "1초".
      if (run.elapsed_ms)
        text += " (" + decimal(static_cast<double>(*run.elapsed_ms) / 1000, 0) + "초)";
      push_wrapped_paragraph(lines_, {term::Span(text, r_.green)}, ctx_.width,
                             {term::Span("· ", r_.green)});
    } else if (run.state == "cancelled" || run.state == "interrupted") {
      push_wrapped_paragraph(lines_, {term::Span(std::string(texts.stopped), r_.muted)}, ctx_.width,
                             {term::Span("– ", r_.muted)});
    } else {
      // Every state not handled above ends here, including one unknown to this code, and is shown
      // as a failure with the run's error.
      push_wrapped_paragraph(
          lines_,
          {term::Span(fmt("{} {}", texts.failed, remote::clean_display_text(run.error)), r_.amber)},
          ctx_.width, {term::Span("! ", r_.amber)}, term::Span("  ", r_.plain));
    }
  }

  void show(ActionLine line) {
    push_unique_entry(seen_, ctx_.width, lines_, std::move(line.text), line.style, line.prefix);
  }

  Lines& lines_;
  // Held by reference, so the renderer must not outlive the context it was given.
  const ViewContext& ctx_;
  const Roles r_;
  // True when the viewer sent the request; otherwise card() explains that only the sender can
  // answer.
  const bool mine_;
  // The summary and the action lines shown so far in this turn.
  std::vector<std::string> seen_;
};

}  // namespace

void render_action_cards(Lines& lines, const TurnEntry& turn, const ViewContext& ctx) {
  // The answer must be set; it is dereferenced here and in the renderer's constructor.
  const auto& actions = array_member(*turn.answer, "actions");
  // Leaves before the blank line, so a turn without actions adds nothing. Actions that produce no
  // line still leave the blank.
  if (actions.empty()) return;
  push_blank(lines);
  ActionRenderer renderer(lines, turn, ctx);
  for (const Value& action : actions) renderer.render(action);
}

}  // namespace tui::view
