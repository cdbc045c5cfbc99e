// The line-by-line chat: reads the user's lines one by one; a line starting
// with "/" is a command of the table below, any other line a message to the
// agent, handed to `send`. Errors of commands are printed plain, failed sends
// in the warning style; neither ends the loop.
//
//   uint32_t code = chat::run_line_loop(state, send);
//
// Ends with 0 at the end of input, on /q, /quit, /exit and after an
// installed update. Commands: /help (/?), /new, /list, /open N, /model,
// /where, /vm, /here, /mode, /save N, /continue (/이어서), /compact (/압축),
// /goal and /plan (sent as typed), /undo and /redo [keep|overwrite],
// /diff [file], /schedule (/schedules, /예약), /artifacts (/아티팩트),
// /update; any other "/name" is sent when it names a custom command or skill
// of the work folder. Names are compared exactly ("/Help" is no command).
// Pipes carry UTF-8 unchanged here, so no piped line is taken for text a
// console code page turned into question marks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "chat/state.h"

namespace orvo::chat {

// Sends one message and follows its turn to the end.
using SendMessage = std::function<Result<void>(ChatState&, std::string_view)>;

uint32_t run_line_loop(ChatState& state, const SendMessage& send);

enum class LineEnd { Next, Quit };
// One trimmed, non-empty line.
LineEnd handle_line(ChatState& state, const std::string& line, const SendMessage& send);

// The eight lines of /help, joined by "\n".
std::string help_text();

}  // namespace orvo::chat
