#include "remote/texts/winname.h"

#include <string>

#include "base/utf8.h"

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

namespace {

bool is_forbidden_or_invisible(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos) return true;
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || c == utf8::kReplacement;
}

}  // namespace

std::string safe_file_name(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  std::string out;
  size_t i = 0;
  for (size_t count = 0; i < path.size() && count < 200; ++count) {
    const char32_t c = utf8::next(path, i);
    if (is_forbidden_or_invisible(c)) {
      out += '_';
    } else {
      utf8::append(out, c);
    }
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  if (out.empty()) return "file";
  if (is_reserved_stem(out)) out.insert(out.begin(), '_');
  return out;
}

}  // namespace remote::winname
