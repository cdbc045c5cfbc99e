// The hint added to an edit that found nothing: either that the new text is
// already in the file, or the file lines that most resemble the old text's
// lines, numbered. All three texts come with CRLF pairs read as LF.
//   if (auto hint = not_found_hint(file_lf, old_lf, new_lf)) message += "\n\n" + *hint;
// Lines are compared by their loose form: shapes folded, runs of white
// space as one blank, trimmed. Old lines holding a letter or digit vote for
// the offset between them and the file lines of the same loose form; when at
// least half of them agree on one, the file lines from the first agreeing
// line to the last (12 at most) are shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::edit {

std::optional<std::string> not_found_hint(std::string_view file_lf, std::string_view old_lf,
                                          std::string_view new_lf);

std::string loose_line(std::string_view line);

// The loose form of old line `index` is not empty and equals that of the
// file line `index + offset`, which exists.
bool normalized_line_eq(const std::vector<std::string_view>& old_lines,
                        const std::vector<std::string_view>& file_lines, long offset, size_t index);

}  // namespace remote::edit
