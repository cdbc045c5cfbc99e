// bash keeps a copy of a script's words in the array BASH_ARGV, last
// first: for a reading that knows the words, the same script with the copy
// spelled as the parameters themselves, handed its words reversed.
//   copy_as_parameters(script)
//       the script with each use of the copy spelled as the parameter it
//       is once the words are reversed: "$BASH_ARGV" and "${BASH_ARGV}" as
//       "${1}", "${BASH_ARGV[k]}" as "${k+1}", "${BASH_ARGV[@]}" and
//       "${BASH_ARGV[*]}" as "${@}" and "${*}", an operator or a length
//       kept ("${BASH_ARGV[0]#x}" is "${1#x}", "${#BASH_ARGV[@]}" "${#@}");
//       an index that is no plain number as any of them ("${@}"); any other
//       text as it stands
//   reversed_words(words)
//       the words a script is handed ("$0" first) with all but "$0" in the
//       other order
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

std::string copy_as_parameters(std::string_view script);
std::vector<std::string> reversed_words(std::vector<std::string> words);

}  // namespace remote::danger
