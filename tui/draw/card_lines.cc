/*
 * Builds the wrapped, styled rows of question, approval and consent boxes from the card or consent
 * record at each call and keeps nothing between calls. choice_view condenses the card's gate into
 * a ChoiceView, which card_choice_lines takes for its state, though it still reads the selection
 * and typed text from the gate itself. The passing of time reaches the body through a question's
 * wait line; an approval body does not depend on it. Height is measured by running the same row
 * builder over made-up views.
 */
#include "tui/draw/card_lines.h"

#include <algorithm>
#include <limits>

#include "chat/approval_text.h"
#include "remote/approval/approval.h"
#include "remote/texts/display.h"
#include "tui/cards/card.h"
#include "tui/draw/card_text.h"
#include "tui/draw/consent_notice.h"
#include "tui/draw/home_tilde.h"
#include "tui/draw/lines.h"
#include "tui/gate/guard.h"
#include "tui/view/json_read.h"
#include "tui/wrap/wrap_spans.h"
#include "tui/wrap/wrap_visible.h"

namespace tui::draw {
namespace {

using remote::clean_display_text;
using remote::json::Value;
using term::Line;
using term::Span;
using term::Style;
using view::str_member;

constexpr int64_t kDefaultTimeout = 90;
// Ten columns match a two-syllable kind label (4) plus kSix (6), and also the "작업 위치 " prefix, so
// the command, notes and folder line up.
const std::string kTen(10, ' ');
const std::string kSix(6, ' ');

Style bold() {
  return Style().add_modifier(term::mod::kBold);
}

void wrap_plain(size_t width, std::vector<Line>& lines, std::string text, const Style& style) {
  push_wrapped(width, lines, {Span(std::move(text), style)}, {}, {});
}

// "! " before the first row, in the warning style, the rest two blanks in.
void wrap_warning(size_t width, std::vector<Line>& lines, std::string text, const Theme& theme) {
  push_wrapped(width, lines, {Span(std::move(text), theme.warning_style())},
               {Span("! ", theme.warning_style())}, {Span("  ")});
}

// A missing member, or one that is not a boolean, counts as false, so a text "true" does not
// switch anything on.
bool true_member(const Value& v, std::string_view name) {
  const Value* m = v.find(name);
  return m && m->is_bool() && m->as_bool();
}

int64_t timeout_seconds(const Value& ask) {
  return view::i64_member(ask, "timeout_s").value_or(kDefaultTimeout);
}

// The order of the tests decides which text wins: scope, then a list of questions, then project
// choice, then must-answer. The count-down is left for cards that match none of these. An empty
// result means no wait line at all.
std::string wait_line(const Card& card, Instant now) {
  if (card_is_scope(card)) {
    return "선택할 때까지 대기합니다. 자동으로 선택하지 않습니다. 선택하면 해당 범위로 새 요청을 "
           "생성해 응답을 표시합니다.";
  }
  if (!card.questions.empty()) {
    // The index is checked before use; one past the end falls back to the single-choice text.
    const bool several = card.question_index < card.questions.size() &&
                         true_member(card.questions[card.question_index], "multiple");
    return several ? "응답할 때까지 대기합니다. 여러 개를 선택하려면 기타 입력에 번호를 쉼표로 "
                     "구분해 입력합니다."
                   : "응답할 때까지 대기합니다. 선택지에 없으면 기타 입력에 입력합니다.";
  }
  if (card_kind(card) == "project_pick") return {};
  if (card_must_answer(card)) {
    return "되돌리기 어렵거나 조직 밖으로 나가는 작업이므로 응답할 때까지 대기합니다.";
  }
  // duration_cast drops the fraction, so 10.9 seconds waited count as 10 and a 90 second limit
  // shows 80 left.
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(gate::elapsed_since(now, card.arrived_at))
          .count();
  const int64_t timeout = timeout_seconds(card.ask);
  // Comparing first keeps the result at zero or above: a limit of 90 after 200 seconds, or a limit
  // of -5 at once, both give 0.
  const int64_t left = timeout > waited ? timeout - waited : 0;
  return "약 " + std::to_string(left) + "초 안에 응답이 없으면 '" +
         clean_display_text(str_member(card.ask, "default")) + "' 로 계속합니다.";
}

std::vector<Line> question_body(const Card& card, const Theme& theme, size_t width, Instant now) {
  std::vector<Line> lines;
  wrap_plain(width, lines, clean_display_text(str_member(card.ask, "question")), bold());
  if (std::string wait = wait_line(card, now); !wait.empty()) {
    wrap_plain(width, lines, std::move(wait), theme.muted_style());
  }
  return lines;
}

// An unknown or empty kind is labelled as a command. A new label needs four columns, or the first
// row no longer lines up with the ten-blank rows below it.
std::string kind_label(std::string_view kind) {
  if (kind == "read") return "파일";
  if (kind == "mail") return "메일";
  if (kind == "write") return "수정";
  if (kind == "messenger") return "전송";
  return "명령";
}

std::vector<wrap::SpanRow> command_rows(const Value& detail, const Theme& theme, size_t width) {
  const std::string text = clean_display_text(str_member(detail, "cmd"));
  const std::string& kind = str_member(detail, "kind");
  if (kind == "mail" || kind == "messenger") {
    return collect_chained_lines(text, theme.command_style(), width);
  }
  // The ten columns are set aside for the prefix that approval_body puts before each row. The test
  // keeps the unsigned subtraction from wrapping to a huge width when the box is narrower than
  // ten.
  return wrap::wrap_visible(text, width < 10 ? 0 : width - 10, theme.command_style(),
                            theme.warning_style(), theme);
}

// Rows are appended in reading order: warnings, command, notes, folder, then the explanation after
// a blank line. The command comes from the detail itself, after clean_display_text.
std::vector<Line> approval_body(const Card& card, const Theme& theme, size_t width) {
  const Value& detail = card_detail(card);
  std::vector<Line> lines;
  if (card_system_change(card)) {
    wrap_warning(width, lines,
                 "이 컴퓨터에 프로그램을 설치하거나 시스템을 바꾸는 명령입니다(" +
                     clean_display_text(str_member(detail, "system_change")) +
                     "). 계속 허용으로 기억할 수 없습니다.",
                 theme);
  }
  const orvo::chat::ApprovalDetails details =
      orvo::chat::approval_card_details(detail, 200, "예, 규칙 저장 후 계속 허용");
  for (const std::string& warning : details.warnings) wrap_warning(width, lines, warning, theme);
  // At this point lines holds nothing but warnings, so the separating blank row appears just when
  // there is at least one, and a card without warnings starts with its command.
  if (!lines.empty()) lines.emplace_back();

  bool first = true;
  for (wrap::SpanRow& row : command_rows(detail, theme, width)) {
    const std::string prefix = first ? kind_label(str_member(detail, "kind")) + kSix : kTen;
    first = false;
    // The prefix goes in after wrapping, so it takes no part in the choice of break points.
    row.insert(row.begin(), Span(prefix, theme.muted_style()));
    lines.push_back(wrap::to_line(std::move(row)));
  }
  for (const std::string& note : details.body) {
    push_wrapped(width, lines, {Span(note)}, {Span(kTen)}, {Span(kTen)});
  }
  if (const std::string& cwd = str_member(detail, "cwd"); !cwd.empty()) {
    push_wrapped(width, lines, {Span(clean_display_text(home_tilde(cwd)))},
                 {Span("작업 위치 ", theme.muted_style())}, {Span(kTen)});
  }
  lines.emplace_back();
  wrap_plain(width, lines, orvo::chat::approval_card_header(detail), theme.muted_style());
  // The build-tool note is left out when script_file is true.
  if (remote::uses_build_tool(clean_display_text(str_member(detail, "cmd"))) &&
      !true_member(detail, "script_file")) {
    wrap_plain(width, lines, "빌드 도구는 저장소의 설정에 적힌 명령을 실행합니다.",
               theme.muted_style());
  }
  // Without an approval gate there are no codes and so no rule text. The conditional yields a
  // temporary vector, which the reference keeps alive to the end of the function.
  const auto& codes =
      card.approval_gate ? card.approval_gate->codes : std::vector<gate::ApprovalChoice>{};
  // The rule text follows the offered choices, not the command, so it is shown just when saving is
  // among them. The general wording stands in when the details carry no save_rule of their own.
  if (std::find(codes.begin(), codes.end(), gate::ApprovalChoice::AllowAndSave) != codes.end()) {
    wrap_plain(width, lines,
               details.save_rule.value_or(
                   "'계속 허용'은 이 명령의 앞부분(예: git push *)을 이 계정·폴더의 권한 규칙으로 "
                   "저장해, 같은 종류의 명령은 다시 묻지 않습니다. 설정 > 로컬 폴더의 권한 "
                   "규칙에서 지웁니다."),
               theme.muted_style());
  }
  return lines;
}

std::string esc_hint(const Card& card) {
  if (!card.is_question) return "Esc 거절";
  return card_is_pick(card) ? "Esc 취소" : "Esc 중지";
}

// The first matching state wins, from the outside in: focus, readiness, lock, then typing. A
// locked approval therefore shows the lock hint even while text is typed, and the notice is shown
// here just while the card lacks focus.
std::string hint_line(const Card& card, const ChoiceView& v) {
  const bool numbers_off = card_gate(card).mode == gate::kModeNoNumbers;
  if (!v.focused) {
    if (v.notice) return *v.notice + " · " + esc_hint(card);
    return "Tab 으로 이 카드로(지금 키는 입력 칸으로 갑니다) · " + esc_hint(card);
  }
  if (!v.ready) {
    return "잠시 뒤 고를 수 있습니다(그 전에 누른 키는 입력 칸으로 갑니다) · Tab 으로 입력 칸으로";
  }
  if (v.locked) return "명령을 끝까지 넘겨 보면(PgDn) 허용할 수 있습니다 · Esc 거절";
  if (card.is_question) {
    if (v.typing) return "Enter 로 보내기 · Esc 는 선택지로";
    if (card_is_pick(card)) {
      return "화살표·번호로 선택하고 Enter · 이름을 입력하면 새 프로젝트 · Tab 입력 칸으로 · Esc "
             "취소";
    }
    if (numbers_off) {
      return "화살표로 선택하고 잠시 읽은 뒤 Enter(번호 없음) · Tab 입력 칸으로 · Esc 중지";
    }
    return "화살표·번호로 선택하고 잠시 읽은 뒤 Enter · Tab 입력 칸으로 · Esc 중지";
  }
  if (v.typing) return "Enter 로 보내면 이 명령은 거절되고 적은 글이 다음 지시로 갑니다 · Esc 거절";
  if (numbers_off) {
    return "화살표로 선택하고 잠시 읽은 뒤 Enter(번호 없음) · Tab 입력 칸으로 · Esc 거절 · 시간이 "
           "지나도 넘어가지 않습니다";
  }
  return "화살표·번호로 선택하고 잠시 읽은 뒤 Enter · Tab 입력 칸으로 · Esc 거절 · 시간이 지나도 "
         "넘어가지 않습니다";
}

// Row i of the labels is matched with code i of the approval gate, so both lists must keep the
// same order. A row beyond the codes, or on a question, is not an allow row and is not dimmed.
bool allow_code(const Card& card, size_t i) {
  if (card.is_question || !card.approval_gate || i >= card.approval_gate->codes.size()) {
    return false;
  }
  const gate::ApprovalChoice c = card.approval_gate->codes[i];
  return c == gate::ApprovalChoice::AllowOnce || c == gate::ApprovalChoice::AllowAndSave;
}

}  // namespace

ChoiceView choice_view(const Card& card, Instant now) {
  const gate::Gate& g = card_gate(card);
  ChoiceView v;
  if (g.message) v.notice = std::string(*g.message);
  v.focused = g.focused_at.has_value();
  v.ready = gate::is_ready(g, now);
  // Questions are not locked; an approval stays locked until read_to_end is set on the card.
  v.locked = !card.is_question && !card.read_to_end;
  v.typing = g.text_mode;
  return v;
}

std::vector<Line> card_body_lines(const Card& card, const Theme& theme, size_t width, Instant now) {
  return card.is_question ? question_body(card, theme, width, now)
                          : approval_body(card, theme, width);
}

std::vector<Line> card_choice_lines(const Card& card, const Theme& theme, size_t width,
                                    const ChoiceView& view) {
  std::vector<Line> lines;
  lines.emplace_back();
  if (std::optional<std::string> note = card_default_note(card))
    wrap_warning(width, lines, *note, theme);

  const gate::Gate& g = card_gate(card);
  const std::vector<std::string> labels = card_option_labels(card);
  const std::optional<size_t> default_row = card_default_choice(card);
  for (size_t i = 0; i < labels.size(); ++i) {
    const bool dimmed = view.locked && allow_code(card, i);
    // A dimmed row gets no mark even when it is the selected one. With row 0 selected on a locked
    // approval, " › " is absent until the lock is lifted.
    const bool marked = view.ready && g.selected == i && !dimmed;
    Style label_style;
    if (dimmed) {
      label_style = theme.muted_style();
    } else if (marked) {
      // Without colour the marked label is reversed, as red would not show.
      label_style = theme.has_colour() ? Style().set_fg(theme.red).add_modifier(term::mod::kBold)
                                       : Style().add_modifier(term::mod::kReversed);
    }
    std::vector<Span> text{Span(labels[i], label_style)};
    // An empty optional equals no index, so a card without a default puts the tag on no row.
    if (default_row == i) text.emplace_back("  [기본]", theme.muted_style());
    if (i == 0 && dimmed)
      text.emplace_back("  (명령을 끝까지 본 뒤 고릅니다)", theme.muted_style());
    // The mark takes 3 columns, the number 1 and the gap 2, which gives the six blanks of
    // continuation rows. From row 10 on the first row starts its label one column further right.
    push_wrapped(width, lines, std::move(text),
                 {Span(marked ? " › " : "   ", theme.key_style()),
                  Span(std::to_string(i + 1) + "  ", theme.muted_style())},
                 {Span(kSix)});
  }
  if (view.typing) {
    // Typed text is cleaned for display, so a control character appears as a visible escape; the
    // gate's own text stays as it was.
    push_wrapped(width, lines, {Span(clean_display_text(g.text)), Span("▏", theme.key_style())},
                 {Span(std::string(" › ") + (card.is_question ? "응답: " : "다른 지시: "),
                       theme.key_style())},
                 {Span(kSix)});
  }
  lines.emplace_back();
  wrap_plain(width, lines, hint_line(card, view), theme.muted_style());
  return lines;
}

// Tries all 32 combinations of the five view fields and keeps the largest row count. The typed
// text is read from the card, so the result holds for the present text and width and must be
// measured again when either changes.
size_t card_choice_height(const Card& card, const Theme& theme, size_t width) {
  size_t most = 0;
  for (int bits = 0; bits < 32; ++bits) {
    ChoiceView v;
    v.focused = bits & 1;
    v.ready = bits & 2;
    v.locked = bits & 4;
    v.typing = bits & 8;
    // The early-press message is the one notice measured; a longer one could need more rows.
    if (bits & 16) v.notice = std::string(gate::kEarlyPressMessage);
    most = std::max(most, card_choice_lines(card, theme, width, v).size());
  }
  return most;
}

std::vector<Line> consent_box_lines(const ConsentRecord& consent, const Theme& theme, size_t width,
                                    bool plain_terminal) {
  // The first test prevents unsigned wrap-round below 4, the maximum sets the floor: width 6 gives
  // 2 and then 8, so rows may be wider than the width passed in.
  const size_t wrap_width = std::max<size_t>(width < 4 ? 0 : width - 4, 8);
  std::vector<Span> items;
  for (std::string& line : consent_notice_lines(consent)) items.emplace_back(std::move(line));
  items.emplace_back("동의한 모델은 같은 작업 환경에서 다시 확인하지 않습니다.",
                     theme.muted_style());
  items.emplace_back(
      plain_terminal ? "y 또는 1 전송 · n, 2 또는 Enter 취소" : "y 전송 · n 또는 Enter 취소",
      theme.key_style());
  return collect_consent_lines(items, wrap_width, Span(""), Span("  "));
}

}  // namespace tui::draw
