// The display text of an error on the screen: its message and causes joined
// by ": ", cleaned for the terminal.
#pragma once

#include <string>

#include "base/error.h"

namespace tui {

std::string error_text(const Error& e);

}  // namespace tui
