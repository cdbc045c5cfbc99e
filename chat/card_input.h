// Reading a card's answer at the console: keys typed before the card are
// discarded, and an answer that arrives within 800 ms of its prompt is
// taken for one typed ahead: it is ignored with `ignored_text` (dim) and
// the prompt repeats. None at the end of input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chat/state.h"

namespace orvo::chat {

std::optional<std::string> read_card_answer(const ChatState& state, std::string_view prompt,
                                            std::string_view ignored_text);

}  // namespace orvo::chat
