// The files a turn produced and the files it changed, in its result.
//   render_files: after a blank line, one line per element of "files":
//     "파일  " and the name (bold) with its size and the hint to download it
//     with /files; nothing at all without files.
//   render_change_list: after a blank line, the "changes" label, one line
//     per changed file (at most ten, then one for the rest) and the hint to
//     see them with /diff; nothing at all without a "changes" object.
#pragma once

#include <cstddef>

#include "base/json/json.h"
#include "tui/theme.h"
#include "tui/view/lines.h"

namespace tui::view {

void render_files(Lines& lines, const remote::json::Value& answer, const Theme& theme,
                  size_t width);
void render_change_list(Lines& lines, const remote::json::Value& answer, const Theme& theme,
                        size_t width);

}  // namespace tui::view
