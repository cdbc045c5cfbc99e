// Comparing names without regard to case.
//   fold_case: the full Unicode case folding of a text (ICU's default
//     folding: "Straße" and "STRASSE" fold alike, and so do the Greek final
//     and ordinary sigma); the filters of the completion list and the
//     pickers match folded texts.
//   caseless_less: both texts in their full Unicode lower-case form,
//     compared byte by byte (a prefix first); the order of the folder's
//     commands and skills.
#pragma once

#include <string>
#include <string_view>

namespace tui {

std::string fold_case(std::string_view text);
bool caseless_less(std::string_view a, std::string_view b);

}  // namespace tui
