// What a removal, replacement or substring of a parameter expansion leaves
// of a value the line gives the parameter, one reading for the paths a
// deletion reaches, the numbers a kill takes and the words a command
// word spells.
//   cut_of(word, name)  the first "${NAME" in the word that such an
//       operator follows: "%" and "%%" cut from the end, "#" and "##" from
//       the start, "/" and "//" anywhere ("/#" at the start, "/%" at the
//       end), ":" a substring. `literal` holds the pattern where it is
//       plain text (a replacement's pattern and text, `body`, where both
//       are); a substring's offset and length are kept where they are
//       whole numbers; `steps` tells the one that cuts a path's last step
//       or steps ("%/*", "%%/*", "#*/", "##*/")
//   cut_results(value, cut, out, places)
//       appends what the cut may leave of the value: the value itself
//       first; a plain pattern, or a substring of numbers, the word the
//       shell makes (a replacement each word it makes where the word, its
//       backslashes gone, leaves open which '/' ends the pattern); any
//       other cut, each word it may leave where the pattern may match
//       (`places`): at a '/' for a path ("~/a" may become "~" or "~/",
//       "a//" "/"), at any character for a short word, and any start or
//       end of a long one up to 64 bytes; `kExact` where the value and a
//       plain pattern are all the shell has: a replacement's letters
//       matched in either case too (nocasematch), any other cut as at a '/'
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote::danger {

struct Cut {
  char op = '/';
  std::optional<std::string> literal;
  bool steps = false;
  bool longest = false;             // "%%", "##", "//"
  char anchor = 0;                  // '#' or '%' after a "/"
  std::string body;                 // a replacement's pattern and text, as written
  std::optional<long long> offset;  // ":"
  std::optional<long long> length;
};

enum class CutPlaces { kSlashes, kAnywhere, kExact };

std::optional<Cut> cut_of(std::string_view word, std::string_view name);
void cut_results(const std::string& value, const Cut& cut, std::vector<std::string>& out,
                 CutPlaces places);

}  // namespace remote::danger
