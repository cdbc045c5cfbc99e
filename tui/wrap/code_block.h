// A fenced code block laid out to a width: a header rule with the language
// ("코드" when the fence names none), each code line wrapped character by
// character (tabs as four blanks, continuation rows indented two more),
// and a footer rule as long as the header's rule part (at least two).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/term/text.h"
#include "tui/theme.h"

namespace tui::wrap {

std::vector<term::Line> code_block_lines(std::string_view info,
                                         const std::vector<std::string>& code, size_t width,
                                         const Theme& theme);

}  // namespace tui::wrap
