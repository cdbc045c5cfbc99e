// Unicode character properties and full lower-casing, from ICU, for the
// command parsers and the checks that compare words without regard to case.
//   full_lower, full_upper: the full Unicode lower- and upper-case mappings
//     of a UTF-8 text (invalid bytes read as U+FFFD); one character may
//     become several ("ß" upper-cases to "SS").
//   is_alphabetic / is_numeric: the Alphabetic property, and any numeric type
//     (decimal, digit or numeric).
#pragma once

#include <string>
#include <string_view>

namespace remote {

std::string full_lower(std::string_view text);
std::string full_upper(std::string_view text);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

}  // namespace remote
