// The prompt editor's operations on its record (tui/state/input.h). Every
// position counts characters, not bytes; a line is a run of characters
// without a line feed, and the cursor's line runs from just after the last
// line feed before the cursor to the first line feed at or after it. None
// of them fails; a move or deletion that has nowhere to go does nothing.
//   kill_word_back: from the cursor left over blanks (U+0020), then over the
//     characters that are neither blank nor line feed; removes what it
//     passed. Nothing when the cursor follows a line feed.
//   push_history: appends a sent text unless it repeats the newest entry;
//     stops browsing.
//   history_prev / history_next: Up on the first line walks to older texts,
//     Down on the last line to newer ones and, past the newest, to an empty
//     input. What was typed before browsing began is not kept.
#pragma once

#include <string>
#include <string_view>

#include "tui/state/input.h"

namespace tui::input {

void insert(PromptInput& in, char32_t c);
void backspace(PromptInput& in);
void delete_forward(PromptInput& in);  // the character under the cursor
void left(PromptInput& in);
void right(PromptInput& in);
void line_start(PromptInput& in);
void line_end(PromptInput& in);
void line_up(PromptInput& in);    // the same column, or the line's end
void line_down(PromptInput& in);  // when that line is shorter
bool on_first_line(const PromptInput& in);
bool on_last_line(const PromptInput& in);
void kill_to_line_start(PromptInput& in);
void kill_to_line_end(PromptInput& in);  // the line feed stays
void kill_word_back(PromptInput& in);

// The text replaces the input, cursor at the end; browsing is not changed.
void set_text(PromptInput& in, std::string_view text);
std::string text(const PromptInput& in);
bool empty(const PromptInput& in);
// No text, cursor 0, not browsing.
void clear(PromptInput& in);

void push_history(PromptInput& in, std::string text);
void history_prev(PromptInput& in);
void history_next(PromptInput& in);

}  // namespace tui::input
