/*
 * Draws the prompt box and the command list under it. input_box lays out the typed text, picks the
 * window of rows that holds the cursor, has text_lines turn that window, or a notice, into lines,
 * and puts them between two rules. The rows left over go to completion_lines when
 * slash_completions has candidates. Both lists reach the buffer through draw_lines, which clips,
 * so the builders may return more lines than fit. The cursor is worked out last, from the same
 * layout and window.
 */
#include "tui/draw/input_box.h"

#include <algorithm>

#include "chat/models.h"
#include "remote/texts/display.h"
#include "tui/cards/card.h"
#include "tui/complete/completion.h"
#include "tui/draw/box.h"
#include "tui/draw/status_line.h"
#include "tui/files/generated.h"
#include "tui/input/input.h"
#include "tui/input/layout.h"
#include "tui/runner_facts.h"
#include "tui/slash/stops.h"
#include "tui/wrap/fit.h"

namespace tui::draw {
namespace {

using term::Line;
using term::Span;
using term::Style;

constexpr size_t kMaxRows = 6;
constexpr size_t kMaxRowsWithCard = 2;
constexpr std::string_view kMark = " › ";

// Three columns go to the prompt mark: a 48-column text is still taken at width 51, but not at 50.
// The shorter text is not measured and may be cut.
std::string longer_or_shorter(std::string_view longer, std::string_view shorter, size_t width) {
  return std::string(wrap::text_width(longer) > (width < 3 ? 0 : width - 3) ? shorter : longer);
}

// The first condition that holds wins: a missing project hides a running turn, and a running turn
// hides how the last one stopped.
std::string placeholder(const TuiState& state) {
  if (!state.namespace_id) return "프로젝트를 선택하면 시작합니다";
  if (state.busy()) return "보내면 대기했다가 지금 답이 끝나면 바로 시작합니다";
  const uint8_t reason = last_stop_reason(state);
  if (reason >= 1 && reason <= 254) {
    return "그대로 이어 가려면 /continue · 고쳐 말하거나 범위를 좁혀 보내도 여기까지 한 작업을 "
           "이어받습니다";
  }
  if (last_stopped_steps(state)) return "다른 지시를 입력하면 진행된 작업을 이어서 계속합니다";
  return {};
}

std::vector<Line> text_lines(const TuiState& state, const input::InputLayout& layout, size_t first,
                             size_t count, size_t width) {
  const Theme& t = state.theme;
  const bool card = !state.cards.empty();
  const bool empty = state.input.chars.empty();
  if (card && card_gate(state.cards.front()).focused_at) {
    std::string text;
    if (empty) {
      text = longer_or_shorter("초점이 위 카드에 있습니다 · Tab 으로 입력 칸으로",
                               "Tab 으로 입력 칸으로", width);
    } else {
      std::string typed = input::text(state.input);
      std::replace(typed.begin(), typed.end(), '\n', ' ');
      // 28 covers the mark (3), the suffix (23) and 2 spare columns. Width 50 leaves 22 for the
      // text; from 36 down the floor of 8 holds, so a box under 34 columns cuts the suffix.
      text = wrap::fit_width(typed, std::max<size_t>(width < 28 ? 0 : width - 28, 8)) +
             " · Tab 으로 입력 칸으로";
    }
    return {Line({Span(std::string(kMark), t.muted_style()), Span(text, t.muted_style())})};
  }
  // Once text is typed, a waiting card no longer replaces the rows; it only limits their number.
  if (card && empty) {
    return {Line({Span(std::string(kMark), t.key_style()),
                  Span(longer_or_shorter(
                           "위 카드가 응답을 기다립니다 · Tab 으로 이동(Enter 로 보내지 않습니다)",
                           "Tab 으로 카드 이동 · Enter 로 보내지 않습니다", width),
                       t.warning_style())})};
  }
  if (empty) {
    const std::string hint = placeholder(state);
    // The extra blank keeps the hint clear of the cursor, which stands at column 3, right after
    // the mark.
    return {Line({Span(std::string(kMark), t.key_style()),
                  Span(hint.empty() ? std::string() : " " + hint, t.muted_style())})};
  }
  std::vector<Line> lines;
  for (size_t i = first; i < first + count && i < layout.rows.size(); ++i) {
    // first is 0 only while the text's first row is in view, so a scrolled window has no mark.
    const bool marked = i == first && first == 0;
    lines.push_back(
        Line({Span(std::string(marked ? kMark : "   "), t.key_style()), Span(layout.rows[i])}));
  }
  return lines;
}

std::string value_of(const TuiState& state, const CompletionRow& row) {
  const bool local = state.runner && !state.vm;
  if (row.name == "/vm") return local ? "" : "지금";
  if (row.name == "/here") return local ? "지금" : "";
  if (row.name == "/mode") {
    const std::optional<remote::Mode> mode = local ? runner_mode(state) : std::nullopt;
    return mode ? std::string(remote::mode_korean_name(*mode)) : "";
  }
  if (row.name == "/project") {
    return state.project_name ? remote::clean_display_text(*state.project_name) : "";
  }
  if (row.name == "/model") {
    return state.model ? remote::clean_display_text(
                             orvo::chat::model_display_name(state.models, *state.model))
                       : "사용 가능한 모델 없음";
  }
  if (row.name == "/files") {
    const size_t n = generated_files(state).size();
    return n == 0 ? "" : "생성한 파일 " + std::to_string(n) + "개";
  }
  return {};
}

std::vector<Line> completion_lines(const TuiState& state, const std::vector<CompletionRow>& rows,
                                   size_t available, size_t width) {
  const Theme& t = state.theme;
  const size_t k = rows.size();
  // One row is kept for the footer, yet at least one candidate is built: 3 rows give 2 candidates,
  // 1 row gives 1 candidate and a footer that draw_lines drops.
  const size_t shown = std::max<size_t>(std::min(k, available == 0 ? 0 : available - 1), 1);
  // rows must not be empty, or k - 1 would wrap; input_box checks that before the call. The clamp
  // covers a selection past the end of the list.
  const size_t selected = std::min(state.completion_sel, k - 1);
  // Scrolls just far enough to make the selection the last row: selected 5 with 2 shown starts at
  // 4.
  const size_t first = selected + 1 > shown ? selected + 1 - shown : 0;
  size_t widest = 0;
  // Measured over all candidates, not just those shown, so the columns stay put while the list
  // scrolls.
  for (const CompletionRow& r : rows) widest = std::max(widest, wrap::text_width(r.name));
  const size_t column = std::clamp<size_t>(widest + 2, 12, 28);

  Style chosen = t.has_colour() ? Style().set_fg(t.red).add_modifier(term::mod::kBold)
                                : Style().add_modifier(term::mod::kReversed);
  std::vector<Line> lines;
  for (size_t i = first; i < first + shown && i < k; ++i) {
    const bool is_selected = i == selected;
    std::vector<Span> left{
        Span(is_selected ? std::string(kMark) : "   ", t.key_style()),
        Span(wrap::fit_width(rows[i].name, column), is_selected ? chosen : t.key_style()),
        Span(rows[i].description, is_selected ? chosen : Style())};
    lines.push_back(left_right_line(
        std::move(left), {Span(value_of(state, rows[i]) + " ", t.muted_style())}, width));
  }
  lines.push_back(left_right_line(
      {Span("   화살표 선택 · Tab 채우기 · Enter 실행 · Esc 닫기", t.muted_style())},
      {Span("/help 전체 ", t.muted_style())}, width));
  return lines;
}

void draw_lines(term::Buffer& buf, const std::vector<Line>& lines, const term::Rect& rect) {
  for (size_t i = 0; i < lines.size() && i < rect.height; ++i) {
    const uint16_t y = term::sat_add(rect.y, static_cast<uint16_t>(i));
    if (y >= buf.area().bottom()) break;
    buf.set_line(rect.x, y, lines[i], rect.width);
  }
}

}  // namespace

std::optional<term::Position> input_box(term::Buffer& buf, const TuiState& state,
                                        const term::Rect& area) {
  using term::sat_add;
  using term::sat_sub;
  const size_t w = area.width;
  // 3 columns for the mark or its blanks and 1 spare, so a cursor just past a full row still lands
  // on the box's last column: 3 + (w - 4) = w - 1.
  const input::InputLayout layout = input::layout_input_lines(state.input, w < 4 ? 0 : w - 4);
  const bool card = !state.cards.empty();
  const size_t most = card ? kMaxRowsWithCard : kMaxRows;
  const size_t n = std::max<size_t>(std::min(layout.rows.size(), most), 1);
  // Cursor row 6 with 6 rows visible gives first 1; with a card's 2 rows it gives 5.
  const size_t first = layout.cursor_row + 1 > n ? layout.cursor_row + 1 - n : 0;

  const uint16_t rows = static_cast<uint16_t>(n);
  draw_rule(buf, state.theme, area.x, area.y, area.width);
  draw_lines(buf, text_lines(state, layout, first, n, w),
             {area.x, sat_add(area.y, 1), area.width, rows});
  draw_rule(buf, state.theme, area.x, sat_add(area.y, sat_add(rows, 1)), area.width);

  if (const std::vector<CompletionRow> candidates = slash_completions(state); !candidates.empty()) {
    const uint16_t top = sat_add(area.y, sat_add(rows, 2));
    const uint16_t available = sat_sub(area.bottom(), top);
    const std::vector<Line> lines = completion_lines(state, candidates, available, w);
    draw_lines(buf, lines,
               {area.x, top, area.width,
                static_cast<uint16_t>(std::min<size_t>(available, lines.size()))});
  }

  if (state.overlay.index() != 0) return std::nullopt;
  if (card && card_gate(state.cards.front()).focused_at) return std::nullopt;
  // first never exceeds cursor_row, so the subtraction cannot wrap. Row 6 with first 1 gives
  // area.y + 6.
  return term::Position{sat_add(area.x, static_cast<uint16_t>(3 + layout.cursor_col)),
                        sat_add(area.y, static_cast<uint16_t>(1 + layout.cursor_row - first))};
}

}  // namespace tui::draw
