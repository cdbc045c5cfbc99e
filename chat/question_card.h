// The line chat's card for a question ask: a plain question with numbered
// options and a default, a scope choice, or a form of several questions
// ("kind" "ask" with "/detail/questions"). Prints the card, reads the
// answer (read_card_answer), turns option numbers into their texts and
// posts it. True when settled (answered, or input ended); false when the
// answer could not be delivered, so that the ask is shown again. A scope
// answer that started a new turn leaves its id in the follow-up turn slot.
#pragma once

#include "base/error.h"
#include "base/json/json.h"
#include "chat/state.h"

namespace orvo::chat {

Result<bool> question_card(ChatState& state, const remote::json::Value& ask);

}  // namespace orvo::chat
