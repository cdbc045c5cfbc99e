// What a removal, replacement or substring of a parameter expansion leaves
// of a value the line gives the parameter, one reading for the paths a
// deletion reaches, the numbers a kill takes and the words a command
// word spells.
//   cut_of(word, name)  the first "${NAME" in the word that such an
//       operator follows: "%" and "%%" cut from the end, "#" and "##" from
//       the start, "/" and "//" anywhere ("/#" at the start, "/%" at the
//       end), ":" a substring. The pattern is kept where it is plain text,
//       and so is a replacement's text; a substring's offset and length
//       where they are whole numbers; `steps` tells the one that cuts a
//       path's last step or steps ("%/*", "%%/*", "#*/", "##*/")
//   cut_results(value, cut, out, places)
//       appends what the cut may leave of the value: the value itself
//       first; a plain pattern (and a plain replacement or none), or a
//       substring of numbers, the one word it leaves; any other cut, each
//       word it may leave where the pattern may match (`places`): at a '/'
//       for a path ("~/a" may become "~" or "~/", "a//" "/"), at any
//       character for a short word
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
  bool longest = false;                    // "%%", "##", "//"
  char anchor = 0;                         // '#' or '%' after a "/"
  std::optional<std::string> replacement;  // where plain
  std::optional<long long> offset;         // ":"
  std::optional<long long> length;
};

enum class CutPlaces { kSlashes, kAnywhere };

std::optional<Cut> cut_of(std::string_view word, std::string_view name);
void cut_results(const std::string& value, const Cut& cut, std::vector<std::string>& out,
                 CutPlaces places);

}  // namespace remote::danger
