// Running a line that begins with "/" on the screen: the command word (up
// to the first white space, compared byte for byte with the table's names
// and their aliases) and its argument words. Commands act on the screen
// state at once, start a worker, or send a text as a message; a word the
// table does not know goes to the work folder's commands and skills, and is
// sent as a message when one of them (or, without a folder, any name that
// is not reserved) accepts it.
//   run_slash_command: one entered line, trimmed.
//   parse_count: an optional "+" and decimal digits that fit 64 bits.
//   conversation_place_key: the memo key of the open place,
//     "{namespace}@{folder}" for local work with a known folder, else the
//     namespace id alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/state/instant.h"
#include "tui/state/tui_state.h"

namespace tui {

void run_slash_command(TuiState& state, std::string_view line, Instant now = Clock::now());
std::optional<uint64_t> parse_count(std::string_view text);
std::string conversation_place_key(const TuiState& state);

}  // namespace tui
