// Brace expansion as the shell does it before anything else: lists
// ("{/,x}", nested ones) and sequences of letters ("{a..e}", "{Z..a..2}");
// a sequence of numbers stands as its first number, since numbers never
// spell a folder the checks look for.
//
// The words the shell makes of the brace expressions of a word ("{/,x}"
// gives "/" and "x", "a{b,c{d,e}}" gives "ab", "acd" and "ace"); a word
// without one is itself. Nothing when they would be more than 256, or when
// more than 512 expressions are taken apart: a list that long counts as
// reaching everything. Each expression taken apart costs the length of the
// word and makes words shorter than it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace remote::danger {

std::optional<std::vector<std::string>> brace_alternatives(const std::string& word);

}  // namespace remote::danger
