/*
 * Paints the screen shown before a conversation has content, working from the top down. The title
 * and, on a narrow area, the information lines are drawn first; a wide area gets them in a box
 * instead. lower_top carries the number of rows used so far, and what remains decides which of the
 * sample requests and recent conversations appear. The information is gathered as label and value
 * pairs by info_rows and wrapped by row_lines, so both layouts share the same content.
 */
#include "tui/draw/start_screen.h"

#include <algorithm>

#include "chat/conversations.h"
#include "chat/models.h"
#include "remote/texts/display.h"
#include "remote/wire/mode.h"
#include "tui/draw/box.h"
#include "tui/draw/example_prompts.h"
#include "tui/draw/knowledge.h"
#include "tui/draw/status_line.h"
#include "tui/runner_facts.h"
#include "tui/term/paragraph.h"
#include "tui/wrap/wrap_spans.h"

namespace tui::draw {
namespace {

using remote::clean_display_text;
using term::Line;
using term::Span;
using term::Style;

// Follows the mode name in the Auto row. Allowlist gets the same warning colour but not this
// sentence.
constexpr std::string_view kAutoWarning =
    "서버가 잘못 동작하거나 침해되면 이 컴퓨터에서 원치 않는 명령이 실행될 수 있습니다.";

// An empty label marks a continuation of the row above, as with the second knowledge row.
struct InfoRow {
  std::string label;
  std::string value;
  Style style;
};

Style text_bold(const Theme& t) {
  return Style().set_fg(t.text).add_modifier(term::mod::kBold);
}

// The order here is the order on screen. The knowledge row needs a summary and the mode row a
// local runner, while the place and model rows are always present, so the number of rows varies
// and the box height with it.
std::vector<InfoRow> info_rows(const TuiState& state) {
  const Theme& t = state.theme;
  std::vector<InfoRow> rows;
  if (const std::optional<KnowledgeSummary> k = knowledge_summary(state)) {
    rows.push_back({"지식 베이스", k->first, {}});
    if (!k->second.empty()) rows.push_back({"", k->second, t.muted_style()});
  }
  // A runner counts only while vm is off; otherwise the virtual environment is named and no mode
  // is shown.
  const bool local = state.runner && !state.vm;
  if (!local) {
    rows.push_back({"작업 환경", "서버 내 가상 실행 환경(격리, 인터넷 없음)", {}});
  } else {
    const Location where = location_label(state);
    rows.push_back({"작업 환경",
                    where.folder.empty() ? where.label : where.label + " · " + where.folder,
                    where.cut_off ? t.warning_style() : Style()});
    if (const std::optional<remote::Mode> mode = runner_mode(state)) {
      std::string name(remote::mode_korean_name(*mode));
      Style style;
      if (*mode == remote::Mode::Auto) name += " · " + std::string(kAutoWarning);
      if (*mode == remote::Mode::Allowlist || *mode == remote::Mode::Auto)
        style = t.warning_style();
      rows.push_back({"실행 권한", std::move(name), style});
    }
  }
  rows.push_back(
      {"모델",
       state.model ? clean_display_text(orvo::chat::model_display_name(state.models, *state.model))
                   : "사용 가능한 모델 없음",
       {}});
  return rows;
}

// Puts the label in a 13-column prefix, one blank and 12 columns of label, and indents wrapped
// rows by 13 blanks so that values line up. "모델" is 4 columns wide and gets 8 of padding.
std::vector<Line> row_lines(const std::vector<InfoRow>& rows, const Theme& t, size_t width) {
  std::vector<Line> out;
  for (const InfoRow& r : rows) {
    for (wrap::SpanRow& row :
         wrap::wrap_spans({Span(r.value, r.style)}, width,
                          {Span(" " + wrap::fit_width(r.label, 12), t.muted_style())},
                          {Span(std::string(13, ' '))}))
      out.push_back(wrap::to_line(std::move(row)));
  }
  return out;
}

// A missing, non-string or empty state gives an empty word, while an unlisted one such as "paused"
// becomes "기타".
std::string state_word(const remote::json::Value& conversation) {
  const remote::json::Value* v = conversation.find("last_state");
  const std::string* s = v ? v->if_string() : nullptr;
  if (!s || s->empty()) return {};
  if (*s == "done") return "완료";
  if (*s == "failed") return "실패";
  if (*s == "queued") return "대기";
  if (*s == "running") return "진행 중";
  if (*s == "cancelled") return "중지됨";
  return "기타";
}

// A missing member and one that is not a string both read as empty text.
std::string text_member(const remote::json::Value& v, std::string_view name) {
  const remote::json::Value* m = v.find(name);
  const std::string* s = m ? m->if_string() : nullptr;
  return s ? *s : std::string();
}

void draw_lines(term::Buffer& buf, std::vector<Line> lines, const term::Rect& area) {
  // The size check matters: resize would otherwise lengthen a short list with blank lines.
  if (lines.size() > area.height) lines.resize(area.height);
  term::Paragraph(std::move(lines)).render(area, buf);
}

}  // namespace

void start_screen(term::Buffer& buf, const TuiState& state, const term::Rect& area,
                  bool without_info) {
  using term::sat_add;
  using term::sat_sub;
  const Theme& t = state.theme;
  const size_t w = area.width;

  Style orvo = Style().add_modifier(term::mod::kBold);
  if (t.has_colour()) orvo.set_fg(t.red);
  std::vector<Line> top{
      left_right_line({Span(" TALVESK ", text_bold(t)), Span("Orvo", orvo)},
                      {Span(clean_display_text(state.user) + " @ " +
                                clean_display_text(strip_scheme(state.server)) + " ",
                            t.muted_style())},
                      w),
      Line()};

  const std::string project =
      state.project_name ? clean_display_text(*state.project_name) : "프로젝트 선택 필요";
  const bool wide = w >= 64;
  uint16_t lower_top = 0;  // rows from the area's top
  bool box_fits = true;
  std::vector<Line> rows;
  // In the box, w - 5 leaves one blank column before the right border, since the inside is w - 4
  // wide. On a narrow area w - 2 allows for the blank inserted below and one at the right; widths
  // under 2 give 0 instead of wrapping around.
  if (!without_info) rows = row_lines(info_rows(state), t, wide ? w - 5 : (w < 2 ? 0 : w - 2));
  if (!without_info && !wide) {
    top.push_back(cut_line({Span(" " + project, Style().add_modifier(term::mod::kBold))}, w));
    for (Line& l : rows) {
      l.spans.insert(l.spans.begin(), Span(" "));
      top.push_back(std::move(l));
    }
  }
  // Must be taken before top is moved into draw_lines. It is 2 when the box follows, matching the
  // box's offset from the area's top.
  lower_top = static_cast<uint16_t>(std::min<size_t>(top.size(), 0xFFFF));
  draw_lines(buf, std::move(top), area);

  if (!without_info && wide) {
    // Two rows more than the content, for the borders: three rows give a box of 5 on rows 2 to 6,
    // and lower_top becomes 7.
    const uint16_t box_height = static_cast<uint16_t>(std::min<size_t>(rows.size() + 2, 0xFFFF));
    const term::Rect box_area{sat_add(area.x, 1), sat_add(area.y, 2), sat_sub(area.width, 2),
                              box_height};
    // A bottom at 0xFFFF is refused too, because saturating sums stop there and the true end may
    // lie further down.
    box_fits = box_area.bottom() <= area.bottom() && box_area.bottom() < 0xFFFF;
    if (box_fits) {
      const term::Block box = draw_box(
          t.muted, t.depth, Line(Span(" " + project + " ", Style().add_modifier(term::mod::kBold))),
          std::nullopt, t.faint_style());
      box.render(box_area, buf);
      draw_lines(buf, std::move(rows),
                 {sat_add(box_area.x, 1), sat_add(box_area.y, 1), sat_sub(box_area.width, 2),
                  sat_sub(box_area.height, 2)});
    }
    lower_top = sat_add(lower_top, box_height);
  }
  if (!box_fits) return;

  const size_t room = sat_sub(area.height, lower_top);
  const std::vector<remote::json::Value>& recent = state.folder_conversations;
  const size_t n = recent.size();
  const size_t k = std::min<size_t>(n, area.height >= 30 ? 5 : 3);
  // The samples take 5 rows: a blank, the heading and three requests. The list takes k + 2, so
  // both need k + 7. With two conversations that is 9, and 8 rows show the list alone.
  const size_t needed = n > 0 ? k + 7 : 5;
  const bool samples = room >= needed;
  // The list gives way last: 3 rows are enough for its blank line, the heading and one entry.
  const bool conversations = n > 0 && (samples || room >= 3);

  std::vector<Line> lower;
  if (samples) {
    lower.emplace_back();
    lower.push_back(left_right_line({Span(" 요청 예시", text_bold(t))},
                                    {Span("Alt+번호: 입력 칸에 넣기 ", t.muted_style())}, w));
    const auto prompts = example_prompts(state);
    for (size_t i = 0; i < prompts.size(); ++i) {
      lower.push_back(cut_line({Span("   " + std::to_string(i + 1) + "  ", t.key_style()),
                                Span(std::string(prompts[i]))},
                               w));
    }
  }
  if (conversations) {
    lower.emplace_back();
    lower.push_back(left_right_line({Span(" 최근 대화", text_bold(t))},
                                    {Span("/open 번호 · /sessions ", t.muted_style())}, w));
    // Without the samples the room may be less than k + 2, and the second condition ends the list
    // at the bottom edge.
    for (size_t i = 0; i < k && lower.size() < room; ++i) {
      const std::string meta =
          state_word(recent[i]) + " · " +
          clean_display_text(orvo::chat::format_local_time(text_member(recent[i], "updated_at")));
      // The 9 columns are the number part (6), the gap before the state (2) and one blank at the
      // right edge. At 60 columns an 18-column meta leaves 33 for the title. The 6 holds because k
      // is at most 5, a single digit.
      const size_t meta_width = wrap::text_width(meta) + 9;
      lower.push_back(
          cut_line({Span("   " + std::to_string(i + 1) + "  ", t.muted_style()),
                    Span(wrap::fit_width(clean_display_text(text_member(recent[i], "title")),
                                         w > meta_width ? w - meta_width : 0)),
                    Span("  "), Span(meta, t.muted_style())},
                   w));
    }
  }
  draw_lines(buf, std::move(lower),
             {area.x, sat_add(area.y, lower_top), area.width, static_cast<uint16_t>(room)});
}

}  // namespace tui::draw
