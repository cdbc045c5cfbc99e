/*
 * Draws the picker as a bordered box: the filter on the first inner row, a scrolled list or a
 * single notice under it, and the key help on the last row. picker_matches gives the entries,
 * display_list puts group headers between them, and match_line formats a match. The selection
 * counts matches while scrolling counts displayed rows, headers included, so the selected match is
 * first looked up in the displayed list. The returned position is the end of the filter text.
 */
#include "tui/draw/picker_box.h"

#include <algorithm>
#include <variant>

#include "base/utf8.h"
#include "remote/texts/display.h"
#include "tui/complete/picker.h"
#include "tui/draw/box.h"
#include "tui/draw/status_line.h"
#include "tui/term/paragraph.h"
#include "tui/wrap/fit.h"

namespace tui::draw {
namespace {

using remote::clean_display_text;
using term::Line;
using term::Span;
using term::Style;

// One entry of the list as shown: a group's header, or a match by its
// position among the matches.
struct Shown {
  const std::string* group = nullptr;  // set for a header
  size_t match = 0;
};

// Headers point into picker.rows, so the result is valid only while those rows are unchanged. A
// header comes before a match whose note differs from the last one shown; a match with an empty
// note gets none and does not end the group, so the notes A, "", A give one header.
std::vector<Shown> display_list(const Picker& picker, const std::vector<PickerMatch>& matches) {
  std::vector<Shown> out;
  const std::string* last_group = nullptr;
  for (size_t i = 0; i < matches.size(); ++i) {
    if (const size_t* row = std::get_if<size_t>(&matches[i])) {
      const std::string& group = picker.rows[*row].note;
      if (!group.empty() && (!last_group || *last_group != group)) {
        out.push_back({&group, 0});
        last_group = &group;
      }
    }
    out.push_back({nullptr, i});
  }
  return out;
}

Line match_line(const Picker& picker, const PickerMatch& match, bool selected, const Theme& t,
                size_t width) {
  std::string label, detail;
  bool current = false;
  if (const size_t* row = std::get_if<size_t>(&match)) {
    label = clean_display_text(picker.rows[*row].label);
    detail = clean_display_text(picker.rows[*row].detail);
    current = picker.rows[*row].marked;
  } else {
    // A match that holds no row index is the offer to create a project, named by the trimmed
    // filter.
    label = "새 프로젝트 만들기: " + clean_display_text(utf8::trim(picker.filter));
  }
  Style label_style;
  if (selected) {
    label_style = t.has_colour() ? Style().set_fg(t.red).add_modifier(term::mod::kBold)
                                 : Style().add_modifier(term::mod::kReversed);
  }
  std::vector<Span> right{Span(std::move(detail), t.muted_style())};
  if (current) right.emplace_back("  ✓ 지금", t.key_style());
  return left_right_line({Span(selected ? "› " : "  ", t.key_style()), Span(label, label_style)},
                         std::move(right), width);
}

}  // namespace

std::optional<term::Position> picker_box(term::Buffer& buf, const Picker& picker, const Theme& t,
                                         const term::Rect& area) {
  using term::sat_add;
  using term::sat_sub;
  const std::vector<PickerMatch> matches = picker_matches(picker);
  const size_t n = matches.size();
  // The offer to create a project is a match but no row, so the count in the note leaves it out.
  const size_t row_matches = static_cast<size_t>(std::ranges::count_if(
      matches, [](const PickerMatch& m) { return std::holds_alternative<size_t>(m); }));
  std::optional<std::string> note;
  if (!picker.loading)
    note = std::to_string(picker.rows.size()) + "개 중 " + std::to_string(row_matches) + "개";
  const term::Block box = draw_box(t.muted, t.depth,
                                   Line(Span(" " + clean_display_text(picker.title) + " ",
                                             Style().add_modifier(term::mod::kBold))),
                                   note, t.faint_style());
  // Clears what was drawn under the box before the border goes on.
  buf.reset(area);
  box.render(area, buf);
  const term::Rect inner{std::min(sat_add(area.x, 1), area.right()),
                         std::min(sat_add(area.y, 1), area.bottom()), sat_sub(area.width, 2),
                         sat_sub(area.height, 2)};
  const size_t h = inner.height;
  const size_t list_width = sat_sub(area.width, 4);

  const std::string filter = clean_display_text(picker.filter);
  std::vector<Line> lines;
  if (filter.empty()) {
    lines.push_back(
        Line({Span("› ", t.key_style()), Span("검색어를 입력하십시오", t.muted_style())}));
  } else {
    lines.push_back(Line({Span("› ", t.key_style()), Span(filter)}));
  }
  if (picker.loading) {
    lines.emplace_back(Span("불러오는 중입니다…", t.muted_style()));
  } else if (n == 0) {
    lines.emplace_back(Span(picker.kind == PickerKind::Project
                                ? "프로젝트가 없습니다. 이름을 쳐서 만듭니다"
                                : "없습니다",
                            t.muted_style()));
  } else {
    const std::vector<Shown> shown = display_list(picker, matches);
    const size_t selected = std::min(picker.selected, n - 1);
    size_t pos = 0;
    for (size_t i = 0; i < shown.size(); ++i)
      if (!shown[i].group && shown[i].match == selected) pos = i + 1;
    // The filter row and the help row come off the height. With h 10, 8 rows show, and a selection
    // at pos 9 (counted from 1) gives first 1, which makes it the last visible row.
    const size_t visible = std::max<size_t>(h < 2 ? 0 : h - 2, 1);
    const size_t first = pos > visible ? pos - visible : 0;
    for (size_t i = first; i < shown.size() && i < first + visible; ++i) {
      if (shown[i].group) {
        lines.emplace_back(Span("─ " + clean_display_text(*shown[i].group), t.muted_style()));
      } else {
        lines.push_back(
            match_line(picker, matches[shown[i].match], shown[i].match == selected, t, list_width));
      }
    }
  }
  // Pads with empty lines, or cuts, to h - 1, which keeps the help on the last inner row.
  lines.resize(h < 1 ? 0 : h - 1);
  lines.emplace_back(Span("화살표 이동 · Enter 선택 · Esc 닫기", t.muted_style()));
  term::Paragraph(std::move(lines)).render(inner, buf);
  // 2 is for the mark; the sum is capped before the cast so that a very long filter cannot wrap
  // round to a small column.
  return term::Position{sat_add(inner.x, static_cast<uint16_t>(std::min<size_t>(
                                             2 + wrap::text_width(filter), 0xFFFF))),
                        inner.y};
}

}  // namespace tui::draw
