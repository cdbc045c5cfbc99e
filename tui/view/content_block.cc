/*
 * Lays out one block of an answer by its "type". JSON values are first turned into plain or
 * inline-styled text by the small helpers, then pushed to the lines as paragraphs or as a table.
 * The list of branches is the full set of known types, and each branch adds its own leading blank,
 * which is why an unknown type leaves the lines untouched.
 */
#include "tui/view/content_block.h"

#include <string>
#include <vector>

#include "chat/answer_text.h"
#include "tui/view/json_read.h"
#include "tui/view/markdown.h"
#include "tui/view/roles.h"
#include "tui/wrap/inline.h"
#include "tui/wrap/table.h"

namespace tui::view {
namespace {

using remote::json::Value;

// Cells are plain text, so bold marks are removed here instead of being rendered as in list items.
std::string cleaned_item(const Value& v) {
  return orvo::chat::strip_bold_markers(orvo::chat::json_value_text(v));
}

// An element that is not an array gives a row without cells rather than being dropped, so the row
// count matches the input.
std::vector<std::string> table_row(const Value& element) {
  std::vector<std::string> cells;
  if (const auto* a = element.if_array())
    for (const Value& v : *a) cells.push_back(cleaned_item(v));
  return cells;
}

std::vector<std::vector<std::string>> table_rows(const Value& block) {
  std::vector<std::vector<std::string>> rows;
  for (const Value& element : array_member(block, "rows")) rows.push_back(table_row(element));
  return rows;
}

void push_table(Lines& lines, const std::vector<std::string>& head,
                const std::vector<std::vector<std::string>>& rows, const Theme& theme,
                size_t width) {
  // Four columns go to the indentation. The width is unsigned, so without the test a width of 3
  // would wrap round to a huge number; it becomes 0 instead, while 60 gives 56.
  push_indented_block(lines, wrap::table_lines(head, rows, width < 4 ? 0 : width - 4, theme));
}

}  // namespace

void render_content_block(Lines& lines, const Value& block, const Theme& theme, size_t width) {
  const Value* type_member = block.find("type");
  // Checked before as_string, since the type may be missing or, for example, a number.
  if (!type_member || !type_member->is_string()) return;
  const std::string& type = type_member->as_string();
  const Roles r = roles_of(theme);

  if (type == "text" || type == "paragraph") {
    push_blank(lines);
    push_markdown(lines, str_member(block, "text"), theme, width);
  } else if (type == "list") {
    push_blank(lines);
    for (const Value& item : array_member(block, "items"))
      push_wrapped_paragraph(lines,
                             wrap::inline_spans(orvo::chat::json_value_text(item), r.plain, theme),
                             width, {term::Span("• ", r.red)}, term::Span("  ", r.plain));
  } else if (type == "path") {
    push_blank(lines);
    push_wrapped_paragraph(
        lines,
        {term::Span("경로 ", r.muted),
         term::Span(orvo::chat::format_ref_label(str_member(block, "node")), r.blue),
         term::Span(" · 웹 화면에서 볼 수 있습니다", r.muted)},
        width);
  } else if (type == "view") {
    push_blank(lines);
    push_wrapped_paragraph(
        lines,
        {term::Span("연결 보기 ", r.muted),
         term::Span(orvo::chat::strip_bold_markers(str_member(block, "title")), r.red),
         term::Span(" · " + orvo::chat::strip_bold_markers(str_member(block, "scope")), r.muted)},
        width);
    // Skipped without rows, so the two headings do not stand over nothing.
    if (!array_member(block, "rows").empty())
      push_table(lines, {"종류", "수"}, table_rows(block), theme, width);
    // Only the presence of an object counts; an empty {} already selects the /save hint.
    const Value* handover = block.find("handover");
    push_wrapped_paragraph(lines,
                           {term::Span(handover && handover->is_object()
                                           ? "단계별 내용은 /save 로 Markdown 파일을 받아 봅니다"
                                           : "웹 화면의 연결 탭에서 그림을 봅니다",
                                       r.muted)},
                           width);
  } else if (type == "table") {
    std::vector<std::string> head;
    // The head is cleaned like the cells below it, so both show the same plain text.
    for (const Value& v : array_member(block, "head")) head.push_back(cleaned_item(v));
    push_blank(lines);
    push_table(lines, head, table_rows(block), theme, width);
  }
}

}  // namespace tui::view
