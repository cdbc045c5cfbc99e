// Texts shared with the full screen name its commands "/project" and
// "/sessions"; the line chat has neither and points to what it has: the
// --project option, and /list with /open.
#pragma once

#include <string>

namespace orvo::chat {

std::string line_mode_hints(std::string text);

}  // namespace orvo::chat
