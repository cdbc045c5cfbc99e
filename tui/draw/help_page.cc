/*
 * Builds the help page in three steps: help_rows collects plain key and description pairs,
 * help_page_lines turns them into styled lines cut to the width, and help_page paints these over
 * the given area. An empty description is the only mark of a heading, so an ordinary row must
 * never have one.
 */
#include "tui/draw/help_page.h"

#include <array>
#include <string_view>

#include "remote/texts/display.h"
#include "tui/draw/status_line.h"
#include "tui/slash/table.h"
#include "tui/term/paragraph.h"
#include "tui/wrap/fit.h"

namespace tui::draw {
namespace {

using remote::clean_display_text;
using term::Span;

// The size is written out, so a new key needs the 11 raised as well.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kKeys{{
    {"Enter", "보내기"},
    {"Alt+Enter, Ctrl+J", "줄바꿈 (Shift+Enter 는 되는 터미널에서만)"},
    {"Esc", "지금 작업 중지 · 닫기 · 승인 요청이 있으면 아니오(먼저)"},
    {"Ctrl+C", "중지 · 입력 삭제 · 두 번 누르면 종료"},
    {"Shift+Tab", "실행 권한을 한 단계씩"},
    {"PgUp PgDn", "대화 스크롤 (Ctrl+Home/End 처음·끝)"},
    {"Ctrl+O", "작업 단계 펼치기·접기"},
    {"Tab", "카드가 기다릴 때: 입력 칸 ↔ 카드 초점"},
    {"Tab, Alt+번호", "이어서 할 일·예시를 입력 칸에 넣기(카드가 기다릴 때는 Alt+번호만)"},
    {"위·아래 화살표", "보낸 글 다시 부르기"},
    {"?", "이 도움(빈 입력 칸에서)"},
}};

// The source is always appended, so the description is never empty and the row is not taken for a
// heading. A command "deploy" with no description, the hint "[env]" and the source "team" gives
// "저장소 명령 · [env] (team)".
HelpRow folder_command_row(const orvo::skills::DotEntry& e) {
  std::string text = clean_display_text(e.description);
  if (text.empty()) text = e.is_skill ? "저장소 스킬" : "저장소 명령";
  if (!e.argument_hint.empty()) text += " · " + clean_display_text(e.argument_hint);
  text += " (" + clean_display_text(e.source) + ")";
  return {"/" + clean_display_text(e.name), std::move(text)};
}

}  // namespace

std::vector<HelpRow> help_rows(const TuiState& state) {
  std::vector<HelpRow> rows{{"명령", ""}};
  for (const SlashCommand& c : kSlashCommands)
    rows.push_back({std::string(c.name), std::string(c.help)});
  if (!state.skills.empty()) {
    rows.push_back({"", ""});
    rows.push_back({"저장소 명령", ""});
    for (const auto& e : state.skills) rows.push_back(folder_command_row(e));
  }
  rows.push_back({"", ""});
  rows.push_back({"키", ""});
  for (const auto& [key, what] : kKeys) rows.push_back({std::string(key), std::string(what)});
  return rows;
}

std::vector<term::Line> help_page_lines(const TuiState& state, size_t width) {
  const Theme& t = state.theme;
  std::vector<term::Line> lines;
  lines.push_back(
      left_right_line({Span(" 명령과 단축키", term::Style().add_modifier(term::mod::kBold))},
                      {Span("아무 키나 누르면 닫습니다 ", t.muted_style())}, width));
  std::string rule;
  for (size_t i = 0; i < width; ++i) rule += "─";
  lines.emplace_back(Span(std::move(rule), t.faint_style()));
  for (const HelpRow& row : help_rows(state)) {
    if (row.description.empty()) {
      lines.push_back(cut_line({Span(" " + row.key, t.muted_style())}, width));
    } else {
      // fit_width pads a short key and cuts a long one, so descriptions begin in the same column,
      // 3 + 20 = 23.
      lines.push_back(cut_line(
          {Span("   " + wrap::fit_width(row.key, 20), t.key_style()), Span(row.description)},
          width));
    }
  }
  return lines;
}

void help_page(term::Buffer& buf, const TuiState& state, const term::Rect& area) {
  // Clearing first keeps earlier cells from showing through beside short lines and below the last
  // one.
  buf.reset(area);
  term::Paragraph(help_page_lines(state, area.width)).render(area, buf);
}

}  // namespace tui::draw
