// Work of the screen that the slash commands start and that is not in this
// build yet: sending a message as a turn, the conversation picker and the
// conversation lists, and the project picker. Until then each says so in
// the transient notice (level 1) and changes nothing else.
//   submit_message: sends the text as a message of the open conversation.
//   open_conversation_picker: the picker of conversations, only this
//     folder's when asked.
//   refresh_conversation_lists: reads the namespace's conversations and
//     counts again.
//   open_project_picker: the picker of projects.
#pragma once

#include <string>

#include "tui/state/tui_state.h"

namespace tui {

void submit_message(TuiState& state, std::string text);
void open_conversation_picker(TuiState& state, bool this_folder);
void refresh_conversation_lists(TuiState& state);
void open_project_picker(TuiState& state);

}  // namespace tui
