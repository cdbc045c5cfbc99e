// Git-style unified diffs of two contents, from the line diff of "lines.h".
//   write_unified(path, old, new)  "diff --git a/P b/P", "--- a/P", "+++ b/P", then one
//                                  hunk per group of changes with up to 3 context lines
// Lines are shown as text: UTF-8 as it is, else EUC-KR when it decodes cleanly,
// else UTF-8 with U+FFFD.
// Added and deleted files keep the a/ and b/ names; there is no index or mode line.
#pragma once

#include <string>
#include <string_view>

namespace snapshot::diff {

std::string write_unified(std::string_view path, std::string_view old_text,
                          std::string_view new_text);

}  // namespace snapshot::diff
