// The styles of the transcript, by role. With colour a role is the theme's
// colour of that name and nothing else; without colour muted and faint are
// dim, red and amber bold, and text, blue, green and violet the terminal's
// default. Bold is bold alone; plain is the default style.
#pragma once

#include "tui/term/style.h"
#include "tui/theme.h"

namespace tui::view {

struct Roles {
  term::Style plain, bold, muted, faint, red, amber, text, blue, green, violet;
};

Roles roles_of(const Theme& theme);

}  // namespace tui::view
