/*
 * Draws a turn's tool steps, as a tree while the turn runs and as a summary once it is over.
 * push_tool_steps picks the form from the turn's state. Both forms draw their rows with push_tree,
 * from pointers into turn.steps, and share the same predicates: is_listed_step decides which steps
 * get a row, is_counted which ones enter the summary's step count, so a failed call has a row but
 * is not in that count. step_kind_label names the rows and also sorts steps into the narrow
 * summary's categories.
 */
#include "tui/view/tool_steps.h"

#include <algorithm>
#include <string>
#include "tui/view/fmt.h"

#include "base/utf8.h"
#include "remote/texts/display.h"
#include "tui/term/width.h"
#include "tui/view/roles.h"

namespace tui::view {
namespace {

// Wide enough for the longest label, "지식 베이스": five syllables of two columns and a space make 11.
// That label gets no padding, so its text follows without a gap.
constexpr size_t kLabelColumns = 11;
constexpr size_t kNarrowBelow = 60;
// Columns taken by block_prefix. push_finished needs the figure to place the hint, so the two must
// change together.
constexpr size_t kBlockPrefixWidth = 3;

bool is_said(const Step& s) {
  return s.kind == "said";
}
bool is_counted(const Step& s) {
  return !is_said(s) && !s.failed && !s.refused && !s.local;
}
bool is_kb(std::string_view kind) {
  return kind.size() >= 3 && kind.starts_with("kb_");
}
bool is_shell(std::string_view kind) {
  return kind == "sh" || kind == "shell";
}
bool is_search(std::string_view kind) {
  return kind == "glob" || kind == "grep" || kind == "search";
}
bool is_read(std::string_view kind) {
  return kind == "read" || kind == "read_file";
}

Spans block_prefix(const Roles& r) {
  return {term::Span(" ", r.plain), term::Span("• ", r.muted)};
}

// A local-runner line without its leading white space and "- " marks.
std::string_view local_text(std::string_view text) {
  text = utf8::trim_start(text);
  while (text.starts_with("- ")) text.remove_prefix(2);
  return text;
}

void push_tree(Lines& lines, const std::vector<const Step*>& steps, const Roles& r, size_t width) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = *steps[i];
    const term::Style style = step.failed ? r.amber : r.muted;
    std::string label(step_kind_label(step));
    const size_t w = term::text_width(label);
    if (w < kLabelColumns) label.append(kLabelColumns - w, ' ');
    const std::string_view text = step.local ? local_text(step.text) : step.text;
    // Both marks are five columns wide, as is the prefix of the continuation rows, so wrapped text
    // lines up after 5 + 11 = 16 columns.
    const char* mark = i + 1 == steps.size() ? "   └ " : "   ├ ";
    push_wrapped_rows(
        lines, {term::Span(remote::clean_display_text(text), style)}, width,
        {term::Span(mark, r.faint), term::Span(std::move(label), style)},
        {term::Span("   │ ", r.faint), term::Span(std::string(kLabelColumns, ' '), r.plain)});
  }
}

std::string narrow_summary(const std::vector<Step>& steps, size_t n) {
  struct Category {
    std::string_view label, name, unit;
  };
  // The first field must equal what step_kind_label returns, since steps are matched by it; a
  // label changed there alone would drop its category here. A counted step labelled "그 밖" is part
  // of n but matches no category.
  constexpr Category kCategories[] = {{"지식 베이스", "지식 베이스", "번"},
                                      {"찾음", "찾기", "번"},
                                      {"읽음", "파일", "개"},
                                      {"실행", "명령", "개"}};
  std::string joined;
  for (const Category& c : kCategories) {
    const auto count = std::ranges::count_if(
        steps, [&](const Step& s) { return is_counted(s) && step_kind_label(s) == c.label; });
    if (count == 0) continue;
    if (!joined.empty()) joined += ", ";
    joined += fmt("{} {}{}", c.name, count, c.unit);
  }
  return fmt("{}단계 · {}", n, joined);
}

std::string wide_summary(const std::vector<Step>& steps, size_t n) {
  size_t kb = 0, search = 0, read = 0, shell = 0, refused = 0, failed = 0;
  for (const Step& s : steps) {
    // Tallied before the is_counted test, which skips these steps; each bool adds 0 or 1.
    refused += s.refused;
    failed += s.failed;
    if (!is_counted(s)) continue;
    kb += is_kb(s.kind);
    search += is_search(s.kind);
    read += is_read(s.kind);
    shell += is_shell(s.kind);
  }
  const size_t commands = shell > refused ? shell - refused : 0;
  // Cannot wrap below zero: n counts the same is_counted steps, and no kind falls in two of the
  // four groups. For read, read, grep, sh and edit, 5 - 0 - 1 - 2 - 1 leaves 1.
  const size_t other = n - kb - search - read - shell;
  struct Clause {
    std::string ongoing, final_form;
  };
  std::vector<Clause> clauses;
  if (kb > 0) clauses.push_back({"지식 베이스를 찾고", "지식 베이스를 찾았습니다"});
  if (search > 0)
    clauses.push_back({fmt("소스를 {}번 찾고", search), fmt("소스를 {}번 찾았습니다", search)});
  if (read > 0)
    clauses.push_back({fmt("파일 {}개를 읽고", read), fmt("파일 {}개를 읽었습니다", read)});
  if (commands > 0)
    clauses.push_back(
        {fmt("명령 {}개를 실행하고", commands), fmt("명령 {}개를 실행했습니다", commands)});
  if (other > 0)
    clauses.push_back({fmt("도구를 {}번 쓰고", other), fmt("도구를 {}번 썼습니다", other)});

  std::string sentence;
  for (size_t i = 0; i < clauses.size(); ++i) {
    if (i > 0) sentence += ' ';
    // The last clause takes the closing verb form and the earlier ones the linking form, which
    // makes the clauses one sentence.
    sentence += i + 1 == clauses.size() ? clauses[i].final_form : clauses[i].ongoing;
  }
  if (clauses.empty()) sentence = "실행한 도구가 없습니다";
  if (refused != 0) sentence += fmt(" · 거절 {}", refused);
  if (failed != 0) sentence += fmt(" · 실패 {}", failed);
  return fmt("{}단계 · {}", n, sentence);
}

void push_live(Lines& lines, const TurnEntry& turn, const Roles& r, size_t width) {
  std::vector<const Step*> listed;
  for (const Step& s : turn.steps)
    if (is_listed_step(s)) listed.push_back(&s);
  if (listed.empty()) return;
  push_prefixed_paragraph(lines, {term::Span("작업 단계", r.muted)}, width, block_prefix(r));
  const std::vector<const Step*> kept(listed.end() - std::min<size_t>(listed.size(), 3),
                                      listed.end());
  if (listed.size() > 3) {
    const auto calls = [](const Step& s) { return !s.local && !is_said(s); };
    // Counts tool calls, not rows: of five calls three are kept and 5 - 3 = 2 are reported. Failed
    // and refused calls count too. When just local lines were left out the result is 0 and the row
    // is a bare "…".
    size_t hidden = std::ranges::count_if(turn.steps, calls);
    for (const Step* s : kept) hidden -= calls(*s);
    push_prefixed_paragraph(lines,
                            {term::Span(hidden == 0 ? "…" : fmt("… 앞 {}단계", hidden), r.muted)},
                            width, {term::Span("   ├ ", r.faint)});
  }
  push_tree(lines, kept, r, width);
  push_blank(lines);
}

void push_finished(Lines& lines, const TurnEntry& turn, const Roles& r, size_t width) {
  // Also true for a turn without steps, which therefore draws nothing, not even the blank line.
  if (std::ranges::all_of(turn.steps, is_said)) return;
  const size_t n = std::ranges::count_if(turn.steps, is_counted);
  const std::string text = "작업 " + (width < kNarrowBelow ? narrow_summary(turn.steps, n)
                                                           : wide_summary(turn.steps, n));
  const std::string_view hint = turn.expanded ? "Ctrl+O 접기" : "Ctrl+O 펼치기";
  // The gap pushes the hint to the right edge: at width 60, a 34-column text and the 13-column
  // hint use 3 + 34 + 13 = 50, which leaves 10 spaces. With fewer than three spaces the hint is
  // dropped.
  const size_t used = kBlockPrefixWidth + term::text_width(text) + term::text_width(hint);
  const size_t gap = width > used ? width - used : 0;
  Spans spans{term::Span(text, r.muted)};
  if (gap >= 3) {
    spans.emplace_back(std::string(gap, ' '), r.plain);
    spans.emplace_back(std::string(hint), r.muted);
  }
  push_prefixed_paragraph(lines, spans, width, block_prefix(r));
  if (turn.expanded) {
    std::vector<const Step*> listed;
    for (const Step& s : turn.steps)
      if (is_listed_step(s)) listed.push_back(&s);
    push_tree(lines, listed, r, width);
  }
  push_blank(lines);
}

}  // namespace

bool is_listed_step(const Step& step) {
  if (is_said(step)) return false;
  if (!step.local) return true;
  const std::string_view text = utf8::trim_start(step.text);
  return !text.starts_with("- ") || text.find("명령") != text.npos;
}

std::string_view step_kind_label(const Step& step) {
  // The order settles steps that fit several cases: a failed "sh" step is "실패", not "실행".
  if (step.failed) return "실패";
  if (step.refused) return "거절함";
  if (step.local) return "로컬";
  if (is_kb(step.kind)) return "지식 베이스";
  if (is_shell(step.kind)) return "실행";
  if (is_search(step.kind)) return "찾음";
  if (is_read(step.kind)) return "읽음";
  return "그 밖";
}

std::vector<Step> collect_step_labels(const std::vector<Step>& steps) {
  std::vector<Step> out;
  std::ranges::copy_if(steps, std::back_inserter(out), is_listed_step);
  return out;
}

std::vector<Step> collect_visible_entries(const std::vector<Step>& steps) {
  std::vector<Step> out;
  std::ranges::copy_if(steps, std::back_inserter(out), is_counted);
  return out;
}

void push_tool_steps(Lines& lines, const TurnEntry& turn, const Theme& theme, size_t width) {
  const Roles r = roles_of(theme);
  if (is_live_state(turn.state))
    push_live(lines, turn, r, width);
  else
    push_finished(lines, turn, r, width);
}

}  // namespace tui::view
