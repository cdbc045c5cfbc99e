// The agent's structured answer of a finished turn, printed on standard
// output (also with -p): the summary, warnings, content blocks (lists,
// tables, Markdown paragraphs, graph views with their handover text),
// references, changed and generated files, notes, details, follow-up
// suggestions and the time taken; for a stopped run what it had reached and
// how to go on. A normally ended answer replaces the state's answer files
// (the files /save can download).
#pragma once

#include <chrono>
#include <string_view>

#include "base/json/json.h"
#include "chat/state.h"

namespace orvo::chat {

void render_answer(ChatState& state, const remote::json::Value& answer,
                   std::string_view final_state, std::chrono::nanoseconds elapsed);

// One answer line (style marks expanded by the colour flag) on standard
// output under the print lock.
void print_answer_line(const ChatState& state, std::string_view line);

}  // namespace orvo::chat
