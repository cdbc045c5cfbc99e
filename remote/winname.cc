#include "remote/winname.h"

#include <string>

#include "remote/utf8.h"

namespace remote::winname {

bool is_reserved_stem(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  // Trailing white space only: the stem keeps what it begins with.
  const std::string_view trimmed = utf8::trim(stem);
  if (trimmed.empty()) return false;
  stem = stem.substr(0, trimmed.data() - stem.data() + trimmed.size());
  std::string upper(stem);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == name) return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view last = std::string_view(upper).substr(3);
  if (last.size() == 1) return last[0] >= '0' && last[0] <= '9';
  return last == "¹" || last == "²" || last == "³";
}

bool is_bad_name(std::string_view part) {
  if (part.empty()) return false;
  return part.find(':') != part.npos || part.ends_with(' ') || part.ends_with('.') ||
         is_reserved_stem(part);
}

}  // namespace remote::winname
