// What the key handler asks of a card.
//   card_is_pick: a question card built from a turn's actions (an upload
//     consent or a project choice), answered by picking one of its options.
//   card_clean_options: the texts of the ask's "options", cleaned for the
//     terminal; items that are no text are skipped.
#pragma once

#include <string>
#include <vector>

#include "tui/state/card.h"

namespace tui {

bool card_is_pick(const Card& card);
std::vector<std::string> card_clean_options(const Card& card);

}  // namespace tui
