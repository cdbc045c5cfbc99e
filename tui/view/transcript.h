// The transcript as screen lines, rebuilt from its entries:
//   a notice: " · " (plain, muted; success, green) or " ! " (error, amber)
//     and its text, then a blank line;
//   a block (the diff command's lines): its first line bold, the others
//     coloured by how they begin ("+++"/"---" muted, "-" amber, "+" green,
//     "@@" red), then a blank line;
//   a turn: " › " and the user's message in bold, a blank line, the tool
//     steps, the model's text as Markdown (each piece followed by a blank
//     line), then, while the turn runs, its live progress (what the run
//     does now with the spinner and the seconds or characters so far, the
//     reasoning count, and the last 12 lines of the answer being written),
//     or, once it ended, its result.
// Changes nothing; the caller owns the returned lines.
//   tool_action_label: what a tool call being prepared does ("명령 실행",
//     "파일 읽기", "파일 수정", "파일 쓰기", "내용 검색", "파일 찾기",
//     "" for no name, "도구 호출" for any other).
#pragma once

#include <string_view>
#include <vector>

#include "tui/state/turn.h"
#include "tui/view/context.h"
#include "tui/view/lines.h"

namespace tui::view {

Lines transcript_lines(const std::vector<TranscriptEntry>& entries, const ViewContext& ctx);
// The lines of one entry, appended.
void push_entry(Lines& lines, const TranscriptEntry& entry, const ViewContext& ctx);

std::string_view tool_action_label(std::string_view name);

}  // namespace tui::view
