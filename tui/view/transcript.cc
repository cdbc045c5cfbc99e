/*
 * Turns transcript entries into screen lines. push_entry resolves the theme's roles and hands the
 * entry to the function for its type, which appends to the caller's lines. No state is kept here
 * between entries, and TranscriptCache relies on that when it lays out a single entry again. A
 * turn goes through push_turn, which draws the message, steps and model text and then, by the
 * turn's state, either the live progress or the result.
 */
#include "tui/view/transcript.h"

#include <algorithm>
#include <string>
#include "tui/view/fmt.h"

#include "base/utf8.h"
#include "remote/texts/display.h"
#include "remote/texts/markdown.h"
#include "tui/view/markdown.h"
#include "tui/view/roles.h"
#include "tui/view/tool_steps.h"
#include "tui/view/turn_result.h"

namespace tui::view {
namespace {

// Counted in screen rows after wrapping, not in lines of the Markdown source.
constexpr size_t kStreamedLinesShown = 12;

void push_notice(Lines& lines, const NoticeEntry& n, const Roles& r, size_t width) {
  const term::Style style = n.level == kNoticePlain   ? r.muted
                            : n.level == kNoticeError ? r.amber
                                                      : r.green;
  const char* marker = n.level == kNoticeError ? " ! " : " · ";
  push_prefixed_paragraph(lines, {term::Span(remote::clean_display_text(n.text), style)}, width,
                          {term::Span(marker, style)});
  push_blank(lines);
}

term::Style diff_line_style(std::string_view line, const Roles& r) {
  // Must come before the one-character tests, or the header lines "--- a" and "+++ b" would be
  // coloured as a removed and an added line.
  if (line.size() >= 3 && (line.starts_with("+++") || line.starts_with("---"))) return r.muted;
  if (line.starts_with('-')) return r.amber;
  if (line.starts_with('+')) return r.green;
  if (line.size() >= 2 && line.starts_with("@@")) return r.red;
  return r.plain;
}

void push_block(Lines& lines, const BlockEntry& b, const Roles& r, size_t width) {
  for (size_t i = 0; i < b.lines.size(); ++i) {
    const std::string& line = b.lines[i];
    push_wrapped_paragraph(
        lines,
        {term::Span(remote::clean_display_text(line), i == 0 ? r.bold : diff_line_style(line, r))},
        width);
  }
  push_blank(lines);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  // utf8::next moves i past one character, so n counts characters, not bytes: "쓰는 중" is 10 bytes
  // but 4 characters.
  for (size_t i = 0; i < s.size(); ++n) utf8::next(s, i);
  return n;
}

std::string status_text(const LiveProgress& p, const ViewContext& ctx) {
  uint64_t seconds = 0;
  // Without a start time, or with one that is not yet past, the count stays 0; a negative
  // difference stored in the unsigned seconds would become a huge number. Parts of a second are
  // cut off, so 1.9 s shows as 1.
  if (p.phase_started && ctx.now > *p.phase_started)
    seconds = std::chrono::duration_cast<std::chrono::seconds>(ctx.now - *p.phase_started).count();
  if (p.phase == "think") return fmt("추론 중 · {}초", seconds);
  if (p.phase == "busy") return fmt("응답 생성 중 · {}초", seconds);
  if (p.phase == "text") return fmt("작성 중 · {}자", char_count(p.text));
  if (p.phase == "call") {
    std::string out = "도구 호출 준비 중:";
    if (p.call) {
      for (const std::string& part :
           {std::string(tool_action_label(p.call->name)), remote::clean_display_text(p.call->path)})
        if (!part.empty()) out += " " + part;
    }
    return out;
  }
  return fmt("응답 대기 중 · {}초", seconds);
}

void push_progress(Lines& lines, const LiveProgress& p, const ViewContext& ctx, const Roles& r) {
  if (p.end && p.phase == "call") return;
  push_prefixed_paragraph(
      lines, {term::Span(status_text(p, ctx), r.muted)}, ctx.width,
      {term::Span(" ", r.plain), term::Span(std::string(ctx.spinner) + " ", r.red)});
  if (p.think_chars != 0)
    push_wrapped_paragraph(lines, {term::Span(fmt("추론 {}자", p.think_chars), r.muted)},
                           ctx.width);
  if (!p.text.empty()) {
    // Laid out apart first, because the cut must fall after wrapping. Of 30 rows, from is 18 and
    // rows 18 to 29 are kept; with 5 rows the min makes from 0 instead of letting the subtraction
    // wrap.
    Lines answer;
    push_markdown(answer, orvo::text::render_markdown_lines(p.text), ctx.theme, ctx.width);
    const size_t from = answer.size() - std::min(answer.size(), kStreamedLinesShown);
    std::move(answer.begin() + static_cast<ptrdiff_t>(from), answer.end(),
              std::back_inserter(lines));
  }
  push_blank(lines);
}

void push_turn(Lines& lines, const TurnEntry& t, const ViewContext& ctx, const Roles& r) {
  push_prefixed_paragraph(lines, {term::Span(remote::clean_display_text(t.text), r.bold)},
                          ctx.width, {term::Span(" ", r.plain), term::Span("› ", r.red)});
  push_blank(lines);
  push_tool_steps(lines, t, ctx.theme, ctx.width);
  for (const Step& s : t.steps) {
    // push_tool_steps leaves these steps out, so the model's text stands below the whole step
    // block and not between the calls.
    if (s.kind != "said") continue;
    // The Markdown reader cleans every piece of text on its way to a span.
    push_markdown(lines, s.text, ctx.theme, ctx.width);
    push_blank(lines);
  }
  if (is_live_state(t.state)) {
    if (t.progress) push_progress(lines, *t.progress, ctx, r);
  } else {
    render_turn_result(lines, t, ctx);
  }
}

}  // namespace

std::string_view tool_action_label(std::string_view name) {
  // A separate table from step_kind_label: "bash" is a command here but "그 밖" in the step tree, so
  // a new tool name may need adding in both.
  if (name == "sh" || name == "bash" || name == "shell") return "명령 실행";
  if (name == "read" || name == "read_file") return "파일 읽기";
  if (name == "edit" || name == "edit_file") return "파일 수정";
  if (name == "write" || name == "write_file") return "파일 쓰기";
  if (name == "grep") return "내용 검색";
  if (name == "glob") return "파일 찾기";
  if (name.empty()) return "";
  return "도구 호출";
}

void push_entry(Lines& lines, const TranscriptEntry& entry, const ViewContext& ctx) {
  const Roles r = roles_of(ctx.theme);
  // The std::get in the last branch throws std::bad_variant_access for any other type, so a new
  // entry type needs its own branch here.
  if (const auto* t = std::get_if<TurnEntry>(&entry))
    push_turn(lines, *t, ctx, r);
  else if (const auto* n = std::get_if<NoticeEntry>(&entry))
    push_notice(lines, *n, r, ctx.width);
  else
    push_block(lines, std::get<BlockEntry>(entry), r, ctx.width);
}

Lines transcript_lines(const std::vector<TranscriptEntry>& entries, const ViewContext& ctx) {
  Lines lines;
  for (const auto& e : entries) push_entry(lines, e, ctx);
  return lines;
}

}  // namespace tui::view
