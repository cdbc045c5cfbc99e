/*
 * Reads a card's ask so that a missing or wrongly typed field gives false or an empty list, not an
 * error.
 */
#include "tui/cards/queries.h"

#include "remote/texts/display.h"

namespace tui {

bool card_is_pick(const Card& card) {
  if (!card.is_question) return false;
  const remote::json::Value* kind = card.ask.find("kind");
  return kind && kind->is_string() &&
         (kind->as_string() == "upload_consent" || kind->as_string() == "project_pick");
}

std::vector<std::string> card_clean_options(const Card& card) {
  std::vector<std::string> out;
  const remote::json::Value* options = card.ask.find("options");
  if (!options || !options->is_array()) return out;
  // Skipped items close the gap: ["a", 1, "b"] gives "b" index 1, not 2.
  for (const remote::json::Value& o : options->as_array())
    if (o.is_string()) out.push_back(remote::clean_display_text(o.as_string()));
  return out;
}

}  // namespace tui
