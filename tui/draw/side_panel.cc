/*
 * Builds the side panel's text from the state and draws it beside a vertical separator.
 * side_panel_lines puts the blocks together top to bottom, wrapping each entry to the panel's
 * width, and side_panel cuts that list to the height and paints it. The state is only read, and
 * the lines are built anew on each call. Text from the project, the sources and the file names
 * goes through clean_display_text before it becomes a span.
 */
#include "tui/draw/side_panel.h"

#include <set>

#include "chat/answer_text.h"
#include "remote/texts/display.h"
#include "remote/wire/mode.h"
#include "tui/draw/card_text.h"
#include "tui/draw/knowledge.h"
#include "tui/draw/status_line.h"
#include "tui/files/generated.h"
#include "tui/runner_facts.h"
#include "tui/term/paragraph.h"

namespace tui::draw {
namespace {

using remote::clean_display_text;
using term::Span;
using term::Style;

// Tied to the numbers 41 and 39 in side_panel: separator, one blank column and 39 of text make 41.
// Change them together.
constexpr size_t kTextWidth = 39;
constexpr size_t kSourcesShown = 6;
constexpr size_t kFilesShown = 5;

// The evidence labels of the transcript's turns, newest turn first, each
// text once.
std::vector<std::string> source_labels(const TuiState& state) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  // Turns are walked backwards, but the references inside one answer keep their order.
  for (auto it = state.transcript.rbegin(); it != state.transcript.rend(); ++it) {
    const auto* turn = std::get_if<TurnEntry>(&*it);
    if (!turn) continue;
    const remote::json::Value* evidence = turn->answer->find("evidence");
    if (!evidence || !evidence->is_array()) continue;
    for (const remote::json::Value& ref : evidence->as_array()) {
      std::string label = clean_display_text(orvo::chat::source_ref_label(ref));
      if (seen.insert(label).second) out.push_back(std::move(label));
    }
  }
  return out;
}

// Cuts at the last slash of any label, so a document titled "결제/정산 규칙" shows as "정산 규칙". A label
// without a slash stays whole.
std::string last_part(const std::string& label) {
  const size_t slash = label.rfind('/');
  return slash == std::string::npos ? label : label.substr(slash + 1);
}

}  // namespace

std::vector<term::Line> side_panel_lines(const TuiState& state) {
  const Theme& t = state.theme;
  std::vector<term::Line> lines;
  // One call can add several lines when the text wraps, so positions in the result depend on the
  // content above.
  const auto add = [&](std::vector<Span> spans) {
    push_indented(kTextWidth, lines, std::move(spans));
  };
  add({Span(state.project_name ? clean_display_text(*state.project_name) : "프로젝트 선택 필요",
            Style().add_modifier(term::mod::kBold))});
  if (const std::optional<KnowledgeSummary> k = knowledge_summary(state)) {
    add({Span(k->first)});
    if (!k->second.empty()) add({Span(k->second, t.muted_style())});
  }
  lines.emplace_back();
  add({Span("작업 환경", t.muted_style())});
  const Location where = location_label(state);
  add({Span(where.label, where.cut_off ? t.warning_style() : Style())});
  if (!where.folder.empty()) add({Span(where.folder, t.muted_style())});
  // A runner that is set while vm is on gets no mode row.
  if (state.runner && !state.vm) {
    if (const std::optional<remote::Mode> mode = runner_mode(state)) {
      const bool risky = *mode == remote::Mode::Allowlist || *mode == remote::Mode::Auto;
      add({Span("실행 권한 ", t.muted_style()), Span(std::string(remote::mode_korean_name(*mode)),
                                                     risky ? t.warning_style() : Style())});
    }
  }

  const std::vector<std::string> sources = source_labels(state);
  // The blank line and heading are added only with content below them, so an empty block leaves no
  // trace.
  if (!sources.empty()) {
    lines.emplace_back();
    add({Span("이 대화의 근거 " + std::to_string(sources.size()), t.muted_style())});
    for (size_t i = 0; i < sources.size() && i < kSourcesShown; ++i)
      add({Span(last_part(sources[i]), Style().set_fg(t.blue))});
    if (sources.size() > kSourcesShown)
      add({Span("… 외 " + std::to_string(sources.size() - kSourcesShown) + "개", t.muted_style())});
  }

  const std::vector<GeneratedFile> files = generated_files(state);
  if (!files.empty()) {
    lines.emplace_back();
    add({Span("생성한 파일", t.muted_style())});
    for (size_t i = 0; i < files.size() && i < kFilesShown; ++i) {
      add({Span(clean_display_text(files[i].name)),
           Span(" · " + std::to_string(files[i].size) + "바이트", t.muted_style())});
    }
    add({Span("/files 로 다운로드", t.muted_style())});
  }
  return lines;
}

void side_panel(term::Buffer& buf, const TuiState& state, uint16_t x, uint16_t y, uint16_t width,
                uint16_t height) {
  using term::sat_add;
  using term::sat_sub;
  // For x 0 and width 160 the separator is column 119 and the text starts at 121. Saturating
  // arithmetic stops at 0 in a narrow window instead of wrapping.
  const uint16_t separator = sat_sub(sat_add(x, width), 41);
  const term::Rect rows{separator, y, 1, height};
  // Clipping to the buffer keeps the loop from writing rows or a column outside it.
  const term::Rect in = buf.area().intersection(rows);
  for (uint16_t row = in.top(); row < in.bottom() && !in.empty(); ++row)
    buf.set_string(separator, row, "│", state.theme.faint_style(), 1);
  std::vector<term::Line> lines = side_panel_lines(state);
  if (lines.size() > height) lines.resize(height);
  term::Paragraph(std::move(lines))
      .render({sat_sub(sat_add(x, width), 39), y, static_cast<uint16_t>(kTextWidth), height}, buf);
}

}  // namespace tui::draw
