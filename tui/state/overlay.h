// What covers the screen: nothing, a picker, the help page, or the question
// whether to send to an external model (with the message held back and when
// the question appeared). Opening one replaces the one before.
#pragma once

#include <string>
#include <variant>

#include "tui/state/consent.h"
#include "tui/state/instant.h"
#include "tui/state/picker.h"

namespace tui {

struct HelpOverlay {};

struct ConsentOverlay {
  ConsentRecord record;
  std::string held_text;
  Instant shown_at{};
};

using Overlay = std::variant<std::monostate, Picker, HelpOverlay, ConsentOverlay>;

}  // namespace tui
