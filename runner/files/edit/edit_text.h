// The edit matcher: replaces the old text by the new one in a file's text,
// or says why it changed nothing. It touches no file.
//   auto e = remote::edit::edit_text(file_text, old_text, new_text, all);
//   if (!e) refuse(e.error());   // the Korean message, possibly quoting file lines
//   else save(e->text);          // with e->how (the rung) and e->count (places)
// When old and new differ only in CR characters the old text is sought
// exactly as sent and replaced by the new one as sent ("줄 끝만 바꿈").
// Otherwise the ladder of runner/files/edit/ladder.h finds the places, and each
// is replaced by build_replacement, which keeps the file's line endings.
// More than one place needs `all`; a result equal to the file is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace remote::edit {

inline constexpr std::string_view kRungLineEndsOnly = "줄 끝만 바꿈";

struct Edit {
  std::string text;
  std::string how;
  uint64_t count = 0;
};

std::expected<Edit, std::string> edit_text(std::string_view text, std::string_view old_text,
                                           std::string_view new_text, bool all);

}  // namespace remote::edit
