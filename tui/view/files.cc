/*
 * Turns two parts of a turn's JSON result, its files and its changes, into wrapped transcript
 * rows. Both functions return before pushing the blank line when there is nothing to list.
 */
#include "tui/view/files.h"

#include "tui/view/fmt.h"

#include "chat/answer_text.h"
#include "remote/texts/display.h"
#include "tui/view/json_read.h"
#include "tui/view/roles.h"

namespace tui::view {

void render_files(Lines& lines, const remote::json::Value& answer, const Theme& theme,
                  size_t width) {
  const auto& files = array_member(answer, "files");
  if (files.empty()) return;
  const Roles r = roles_of(theme);
  push_blank(lines);
  for (const auto& f : files) {
    // A missing, fractional or too large size is shown as 0, so the file itself is still listed.
    const int64_t size = i64_member(f, "size").value_or(0);
    // The six blanks of later rows match the prefix: two Hangul syllables of two columns each,
    // then two blanks.
    push_wrapped_paragraph(
        lines,
        {term::Span(remote::clean_display_text(str_member(f, "name")), r.bold),
         term::Span(fmt(" · {}바이트 · /files 로 지금 폴더에 다운로드", size), r.muted)},
        width, {term::Span("파일  ", r.muted)}, term::Span("      ", r.plain));
  }
}

void render_change_list(Lines& lines, const remote::json::Value& answer, const Theme& theme,
                        size_t width) {
  const std::vector<std::string> labels = orvo::chat::change_labels(answer);
  if (labels.empty()) return;
  const Roles r = roles_of(theme);
  push_blank(lines);
  for (size_t i = 0; i < labels.size(); ++i)
    push_wrapped_paragraph(lines, {term::Span(labels[i], i == 0 ? r.text : r.muted)}, width);
  push_wrapped_paragraph(lines, {term::Span("/diff <파일> 로 변경 내용을 봅니다", r.muted)}, width);
}

}  // namespace tui::view
