/*
 * Renders first and cleans the whole result, so the causes' text is cleaned too.
 */
#include "tui/message/error_text.h"

#include "remote/texts/display.h"

namespace tui {

std::string error_text(const Error& e) {
  return remote::clean_display_text(e.render());
}

}  // namespace tui
