/*
 * Draws one whole frame of the full-screen view from the state. draw_frame gives the last row to
 * the status line, asks bottom_height how many rows the picker, consent box, card or input box
 * needs, and leaves the rows above for the help page, start screen or transcript. Heights are
 * measured with the same line builders and widths that later draw the content, so a change to one
 * side must be made to the other. Drawing also writes to the state: scroll positions are clamped,
 * and page sizes, card_drawn and read_to_end are stored there. Sizes use saturating arithmetic, so
 * a small window gives 0 instead of wrapping round.
 */
#include "tui/draw/frame.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "chat/approval_text.h"
#include "remote/texts/display.h"
#include "tui/cards/card.h"
#include "tui/complete/completion.h"
#include "tui/complete/picker.h"
#include "tui/draw/box.h"
#include "tui/draw/card_lines.h"
#include "tui/draw/help_page.h"
#include "tui/draw/input_box.h"
#include "tui/draw/lines.h"
#include "tui/draw/model_name.h"
#include "tui/draw/picker_box.h"
#include "tui/draw/side_panel.h"
#include "tui/draw/start_screen.h"
#include "tui/draw/status_line.h"
#include "tui/input/layout.h"
#include "tui/keys/consent.h"
#include "tui/term/paragraph.h"
#include "tui/view/tool_steps.h"
#include "tui/wrap/wrap_spans.h"

namespace tui::draw {
namespace {

using term::Line;
using term::Rect;
using term::sat_add;
using term::sat_sub;
using term::Span;
using term::Style;

// The side panel appears from this width on and takes kPanelColumns from the transcript: at 160
// columns, 119 remain.
constexpr uint16_t kPanelFrom = 160;
constexpr uint16_t kPanelColumns = 41;
// Seconds, used when a question carries no usable timeout_s.
constexpr int64_t kDefaultTimeout = 90;

// Caps instead of truncating: 70000 rows become 65535, where a plain cast would give 4464.
uint16_t u16(size_t n) {
  return static_cast<uint16_t>(std::min<size_t>(n, std::numeric_limits<uint16_t>::max()));
}

uint64_t whole_seconds(Instant from, Instant to) {
  // Without this check a time before the start would turn into a huge unsigned number.
  if (to <= from) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

// The bottom area's height for a card, and the input box's below it.
struct CardSizes {
  uint16_t body = 0;     // L: all body lines
  uint16_t choices = 0;  // K
  uint16_t input = 0;    // I
};

// Needs at least one card. The text width is w less two border columns and two blanks. Below a
// card the input box shows at most two rows of text, so it is 3 or 4 rows high with its borders.
CardSizes card_sizes(const TuiState& state, uint16_t w, Instant now) {
  const Card& card = state.cards.front();
  const size_t inner = sat_sub(w, 4);
  const size_t rows = input::layout_input_lines(state.input, inner).rows.size();
  return {u16(card_body_lines(card, state.theme, inner, now).size()),
          u16(card_choice_height(card, state.theme, inner)),
          u16(rows == 0 ? 3 : std::min<size_t>(rows, 2) + 2)};
}

// Returns 0 when the main area should take everything above the status line: for the help page,
// and for a card that does not fit. draw_frame relies on that 0 to show the card notice.
uint16_t bottom_height(const TuiState& state, uint16_t w, uint16_t h, Instant now) {
  // Overlays get at most seven tenths of the rows above the status line: with h = 24 that is 161 /
  // 10 = 16.
  const uint16_t most = u16(size_t{7} * sat_sub(h, 1) / 10);
  if (std::holds_alternative<HelpOverlay>(state.overlay)) return 0;
  if (const auto* picker = std::get_if<Picker>(&state.overlay)) {
    const size_t n = picker_matches(*picker).size();
    // No match still takes 5 rows, 9 matches take 13, and from 10 on the height stays at 14.
    return std::min(u16(n == 0 ? 5 : n < 10 ? n + 4 : 14), most);
  }
  if (const auto* consent = std::get_if<ConsentOverlay>(&state.overlay)) {
    const size_t c = consent_box_lines(consent->record, state.theme, w, plain_terminal()).size();
    return std::min(u16(c + 2), most);
  }
  if (!state.cards.empty()) {
    const CardSizes s = card_sizes(state, w, now);
    // The 5 stands for two border rows and three body rows, so a long body keeps at least three
    // visible rows. With h = 24, 4 choice rows and 3 input rows, 12 is within 21 and the card is
    // drawn; a 30-row body is then cut to fit those 21 rows.
    if (sat_add(sat_add(s.choices, s.input), 5) > sat_sub(h, 3)) return 0;
    return std::min(sat_sub(h, 3), sat_add(sat_add(s.body, s.choices), sat_add(s.input, 2)));
  }
  const size_t rows = input::layout_input_lines(state.input, sat_sub(w, 4)).rows.size();
  const uint16_t input_rows = u16(rows == 0 ? 1 : std::min<size_t>(rows, 6));
  const size_t candidates = slash_completions(state).size();
  const uint16_t box = sat_add(input_rows, 2);
  if (candidates == 0) return box;
  // One input row and 12 candidates at h = 24 give min(23 - 6, 11) = 11 extra rows, so 14 in all.
  // The first limit keeps the candidates from using up a low window.
  return sat_add(box, std::min(sat_sub(sat_sub(h, 1), sat_add(input_rows, 5)),
                               u16(std::min<size_t>(candidates, 10) + 1)));
}

const TurnEntry* progress_entry(const TuiState& state) {
  if (!state.busy()) return nullptr;
  // Searching from the end finds the newest live turn; finished turns after it are passed over.
  for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
    const auto* turn = std::get_if<TurnEntry>(&*it);
    if (turn && is_live_state(turn->state)) return turn;
  }
  return nullptr;
}

Line progress_line(const TuiState& state, const TurnEntry& turn, std::string_view spinner,
                   uint16_t width, Instant now) {
  const Theme& t = state.theme;
  size_t steps = 0;
  const Step* newest = nullptr;
  for (const Step& s : turn.steps) {
    // Unlisted steps are left out of both the count and the text, so the number agrees with the
    // steps that are listed.
    if (!view::is_listed_step(s)) continue;
    ++steps;
    newest = &s;
  }
  std::string mark(spinner), text;
  // The order is the priority: a requested stop hides everything else, and a waiting card hides
  // the step text. A wait reason shows only while the turn has no steps at all; with steps but
  // none listed, the general reading text is used.
  if (turn.cancel_requested) {
    mark = "-";
    text = "중지하는 중입니다";
  } else if (!state.cards.empty()) {
    text = "응답 대기";
  } else if (!turn.wait_reason || !turn.steps.empty()) {
    text = newest ? remote::clean_display_text(newest->text) : "요청을 읽고 있습니다";
  } else {
    text = remote::clean_display_text(*turn.wait_reason);
  }
  const uint64_t seconds = turn.started_at ? whole_seconds(*turn.started_at, now) : 0;
  const std::string suffix =
      steps > 0 ? " · " + std::to_string(steps) + "단계 · " + std::to_string(seconds) + "초"
                : " · " + std::to_string(seconds) + "초";
  // Esc rejects an approval card, so the hint has to name Ctrl+C for stopping; in the other cases
  // Esc itself stops.
  const bool approval = !state.cards.empty() && !state.cards.front().is_question;
  return left_right_line(
      {Span(" " + mark + " ", t.key_style()), Span(std::move(text), Style().set_fg(t.text)),
       Span(suffix, t.muted_style())},
      {Span(approval ? "Esc 거절 · Ctrl+C 중지 " : "Esc 중지 ", t.muted_style())}, width);
}

void draw_transcript(term::Buffer& buf, TuiState& state, const Rect& area, std::string_view spinner,
                     Instant now) {
  // Stays 0 when the transcript holds no turn.
  uint64_t last_turn = 0;
  for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
    if (const auto* turn = std::get_if<TurnEntry>(&*it)) {
      last_turn = turn->id;
      break;
    }
  }
  const view::ViewContext ctx{state.theme,
                              state.run_states,
                              spinner,
                              state.user,
                              model_name_of(state),
                              std::clamp<size_t>(area.width, 10, 104),
                              last_turn,
                              now};
  const std::vector<const Line*>& all = state.transcript_view.lines(state.transcript, ctx);
  // Blank lines at the end are dropped, so that scroll 0 puts the last line with text at the
  // bottom.
  size_t n = all.size();
  while (n > 0 && all[n - 1]->width() == 0) --n;

  const TurnEntry* running = progress_entry(state);
  // A running turn takes two rows: the progress line on the last one and a blank row above it.
  const uint16_t visible = running ? sat_sub(area.height, 2) : area.height;
  state.page_rows = visible;
  state.scroll = std::min<uint64_t>(state.scroll, n > visible ? n - visible : 0);
  const size_t end = n - state.scroll;
  const size_t first = end > visible ? end - visible : 0;
  std::vector<Line> shown;
  shown.reserve(end - first);
  // The view hands out pointers to its lines, so just the visible ones are copied.
  for (size_t i = first; i < end; ++i) shown.push_back(*all[i]);
  term::Paragraph(std::move(shown)).render({area.x, area.y, area.width, visible}, buf);

  if (running && area.height > 0) {
    const uint16_t row = sat_add(area.y, sat_sub(area.height, 1));
    buf.set_line(area.x, row, progress_line(state, *running, spinner, area.width, now), area.width);
  }
}

// The card notice and title: "질문 · 단일 선택" with the count-down (or the
// wait without one), or the approval's question with its place in the queue.
std::pair<std::string, std::optional<std::string>> card_title(const TuiState& state,
                                                              const Card& card, uint16_t w,
                                                              Instant now) {
  std::string title, note;
  if (card.is_question) {
    title = "질문 · 단일 선택";
    if (card_must_answer(card)) {
      note = "응답할 때까지 대기합니다";
    } else {
      // A negative timeout is accepted and shows 0 seconds left. A missing value, another kind, or
      // one too large for int64_t keeps the default.
      int64_t timeout = kDefaultTimeout;
      const remote::json::Value* v = card.ask.find("timeout_s");
      if (v && v->kind() == remote::json::Kind::Negative) {
        timeout = v->as_negative();
      } else if (v && v->kind() == remote::json::Kind::Unsigned &&
                 v->as_unsigned() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        timeout = static_cast<int64_t>(v->as_unsigned());
      }
      const uint64_t waited = whole_seconds(card.arrived_at, now);
      // With a timeout of 60 and 12.9 seconds waited, 48 is shown, since waited drops the
      // fraction. Comparing first keeps the result from going below 0.
      const int64_t left = timeout > 0 && static_cast<uint64_t>(timeout) > waited
                               ? timeout - static_cast<int64_t>(waited)
                               : 0;
      note = std::to_string(left) + "초 뒤 기본값으로 계속";
    }
  } else {
    title = remote::clean_display_text(orvo::chat::approval_question(card.ask));
    note = "1/" + std::to_string(state.cards.size());
  }
  const size_t room = sat_sub(w, 2);
  const size_t title_width = wrap::text_width(title);
  // The longest note that fits is used: with the Tab hint while the card has no focus time, then
  // the plain note, then the title alone. At w = 40 the room is 38, so a 16-column title leaves 18
  // for the note.
  if (!card_gate(card).focused_at) {
    const std::string hinted = "Tab 으로 여기로 · " + note;
    if (title_width + wrap::text_width(hinted) + 4 <= room) return {title, hinted};
  }
  if (title_width + wrap::text_width(note) + 4 > room) return {title, std::nullopt};
  return {title, note};
}

void draw_card_box(term::Buffer& buf, TuiState& state, const Rect& area, const CardSizes& sizes,
                   Instant now) {
  const Theme& t = state.theme;
  Card& card = state.cards.front();
  // Set here and cleared at the start of each frame, so it tells whether the latest frame showed
  // the card.
  state.card_drawn = true;
  // What remains after the choices and two border rows, at least 1. An 18-row box with 4 choice
  // rows leaves 12 for the body.
  const uint16_t body_rows = std::max<uint16_t>(sat_sub(sat_sub(area.height, sizes.choices), 2), 1);
  // The largest scroll offset: a 30-row body in 12 rows gives 18, and a body that fits gives 0.
  const size_t last_page = sizes.body > body_rows ? sizes.body - body_rows : 0;
  if (card.scroll > last_page) card.scroll = last_page;
  // A body that fits counts as read on its first drawing. The flag is not taken back here, and it
  // is set before choice_view looks at the card below.
  if (card.scroll == last_page) card.read_to_end = true;
  state.card_view_rows = body_rows;
  state.card_content_rows = sizes.body;

  const auto [title, note] = card_title(state, card, area.width, now);
  // Approvals and questions that must be answered get the warning look; a question that continues
  // by itself does not.
  const bool warning = !card.is_question || card_must_answer(card);
  const Style border = warning ? t.warning_style() : t.faint_style();
  const Style title_style = warning ? t.warning_style() : Style().add_modifier(term::mod::kBold);
  term::Block box = draw_box(t.muted, t.depth, Line(Span(" " + title + " ", title_style)),
                             note ? std::optional<std::string_view>(*note) : std::nullopt, border);
  // One blank on the left and right, which with the borders gives the same w - 4 that card_sizes
  // measured with.
  box.padding({1, 1, 0, 0});
  // With 18 as the last offset and scroll at 5, the border says 13 more lines.
  if (card.scroll < last_page) {
    box.title(Line(Span(" ↓ " + std::to_string(last_page - card.scroll) + "줄 더 · PgDn ",
                        t.warning_style()))
                  .aligned(term::Alignment::Right),
              term::TitlePosition::Bottom);
  }
  buf.reset(area);
  box.render(area, buf);
  const Rect inner = box.inner(area);

  const ChoiceView view = choice_view(card, now);
  const std::vector<Line> body = card_body_lines(card, t, inner.width, now);
  // The body and the choices pass the same flag, so both change together once the card is ready.
  term::Paragraph(collect_line_copies(body, card.scroll, body_rows, !view.ready))
      .render({inner.x, inner.y, inner.width, std::min(body_rows, inner.height)}, buf);
  const std::vector<Line> choices =
      collect_line_copies(card_choice_lines(card, t, inner.width, view), 0,
                          std::numeric_limits<size_t>::max(), !view.ready);
  const uint16_t k = std::min(inner.height, u16(choices.size()));
  // The choices follow the body, but are moved up if they would otherwise run past the bottom of
  // the box.
  const uint16_t top = std::min(sat_add(inner.y, body_rows), sat_sub(inner.bottom(), k));
  term::Paragraph(choices).render({inner.x, top, inner.width, k}, buf);
}

void draw_consent(term::Buffer& buf, const TuiState& state, const ConsentOverlay& consent,
                  const Rect& area) {
  const Theme& t = state.theme;
  const term::Block box = draw_box(
      t.muted, t.depth, Line(Span(" 외부 모델 전송 확인 ", Style().add_modifier(term::mod::kBold))),
      std::nullopt, t.warning_style());
  buf.reset(area);
  box.render(area, buf);
  // The lines are built for the full area width, as bottom_height does when it counts them.
  term::Paragraph(consent_box_lines(consent.record, t, area.width, plain_terminal()))
      .render(box.inner(area), buf);
}

void draw_card_notice(term::Buffer& buf, const TuiState& state, const Rect& main) {
  std::vector<Line> lines;
  for (wrap::SpanRow& row : wrap::wrap_spans({Span("창이 작아 카드를 표시할 수 없습니다. 창 크기를 "
                                                   "늘리십시오. 카드에 응답할 수 없습니다.",
                                                   state.theme.warning_style())},
                                             sat_sub(main.width, 2), {Span(" ")}, {Span(" ")}))
    lines.push_back(wrap::to_line(std::move(row)));
  const uint16_t rows = std::min(u16(lines.size()), main.height);
  // Placed on the last rows of the main area: with 21 rows and a two-row notice it starts 19 rows
  // down.
  const Rect area{main.x, sat_add(main.y, sat_sub(main.height, rows)), main.width, rows};
  // The transcript or start screen is already drawn here, and its text would show through beside
  // the notice.
  buf.reset(area);
  term::Paragraph(std::move(lines)).render(area, buf);
}

}  // namespace

void draw_frame(term::Frame& frame, TuiState& state, Instant now) {
  term::Buffer& buf = frame.buffer();
  const Rect a = frame.area();
  const Theme& t = state.theme;
  // Cleared before the early return, so a window that is too small also reports the card as not
  // shown.
  state.card_drawn = false;
  if (a.width < 30 || a.height < 10) {
    const char* text = state.cards.empty()
                           ? "창이 너무 작습니다. 창 크기를 늘리십시오."
                           : "창이 너무 작아 카드를 표시할 수 없습니다. 창 크기를 늘리십시오. "
                             "카드에 응답할 수 없습니다.";
    term::Paragraph(Line(Span(text, t.warning_style()))).wrap({.trim = true}).render(a, buf);
    return;
  }

  const uint16_t last_row = sat_add(a.y, sat_sub(a.height, 1));
  status_line(buf, state, {a.x, last_row, a.width, 1});

  const uint16_t bottom = bottom_height(state, a.width, a.height, now);
  // With 24 rows and a bottom height of 3, the status line is on row 23, the bottom area starts at
  // row 20, and the main area has 20 rows.
  const uint16_t top_of_bottom = sat_sub(last_row, bottom);
  const Rect main{a.x, a.y, a.width, sat_sub(top_of_bottom, a.y)};

  const bool panel = a.width >= kPanelFrom && main.height >= 8;
  const uint16_t transcript_width = panel ? sat_sub(a.width, kPanelColumns) : a.width;
  if (panel) side_panel(buf, state, a.x, a.y, a.width, main.height);

  // The check for no frames also prevents a modulo by zero.
  const std::string spinner = t.spinner_frames.empty()
                                  ? std::string()
                                  : t.spinner_frames[state.spinner_frame % t.spinner_frames.size()];
  // The start screen needs both an empty transcript and no conversation; an open conversation with
  // nothing in it yet is drawn as an empty transcript.
  if (std::holds_alternative<HelpOverlay>(state.overlay)) {
    help_page(buf, state, main);
  } else if (state.transcript.empty() && !state.conversation_id) {
    start_screen(buf, state, {a.x, a.y, transcript_width, main.height}, panel);
  } else {
    draw_transcript(buf, state, {a.x, a.y, transcript_width, main.height}, spinner, now);
  }

  const bool overlay = !std::holds_alternative<std::monostate>(state.overlay);
  // Drawn after the main area, because it covers that area's last rows. An overlay holds it back,
  // since bottom is also 0 for the help page.
  if (!overlay && !state.cards.empty() && bottom == 0) draw_card_notice(buf, state, main);
  if (bottom == 0) return;

  const Rect area{a.x, top_of_bottom, a.width, bottom};
  std::optional<term::Position> cursor;
  if (const auto* picker = std::get_if<Picker>(&state.overlay)) {
    cursor = picker_box(buf, *picker, t, area);
  } else if (const auto* consent = std::get_if<ConsentOverlay>(&state.overlay)) {
    draw_consent(buf, state, *consent, area);
  } else if (!state.cards.empty()) {
    // Same width and time as in bottom_height, so the sizes agree with the height reserved there.
    // Any shortage falls on the card, because the input box keeps its full height.
    const CardSizes sizes = card_sizes(state, a.width, now);
    const uint16_t card_height = sat_sub(bottom, sizes.input);
    draw_card_box(buf, state, {a.x, top_of_bottom, a.width, card_height}, sizes, now);
    cursor =
        input_box(buf, state, {a.x, sat_add(top_of_bottom, card_height), a.width, sizes.input});
  } else {
    cursor = input_box(buf, state, area);
  }
  // The consent box leaves this empty, so no cursor position is set while it is open.
  if (cursor) frame.set_cursor(*cursor);
}

}  // namespace tui::draw
