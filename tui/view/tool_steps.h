// The block under the user's line that shows what a turn's run did.
// While the turn runs: the heading "작업 단계" and a tree of the newest three
// listed steps, after a "…" row (with the number of tool calls left out)
// when there are more. Once it ended: one summary line that counts the tool
// calls and says what they did, the hint "Ctrl+O 펼치기" or "Ctrl+O 접기" at
// the right edge when it fits, and, expanded, the tree of every listed step.
// Below 60 columns the summary counts by category ("파일 3개"); from 60 on
// it is a sentence ("파일 2개를 읽고 명령 1개를 실행했습니다").
//   is_listed_step: not model text, and not a local-runner line that begins
//     "- " without mentioning a command ("명령").
//   step_kind_label: "실패", "거절함", "로컬", or by kind "지식 베이스" (kb_…),
//     "실행" (sh, shell), "찾음" (glob, grep, search), "읽음" (read,
//     read_file), "그 밖".
//   collect_step_labels: the listed steps; collect_visible_entries: the
//     counted ones (tool calls that neither failed nor were refused, and
//     not local lines).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tui/state/turn.h"
#include "tui/theme.h"
#include "tui/view/lines.h"

namespace tui::view {

void push_tool_steps(Lines& lines, const TurnEntry& turn, const Theme& theme, size_t width);

bool is_listed_step(const Step& step);
std::string_view step_kind_label(const Step& step);
std::vector<Step> collect_step_labels(const std::vector<Step>& steps);
std::vector<Step> collect_visible_entries(const std::vector<Step>& steps);

}  // namespace tui::view
