// Names Windows refuses for files and folders, as pure rules on one path part
// (the text between separators):
//   is_reserved_stem: the stem (the part up to its first '.', trailing white
//     space removed) is a device name: CON, PRN, AUX, NUL, CONIN$, CONOUT$,
//     or COM/LPT followed by one digit or superscript one to three; ASCII
//     case does not matter.
//   is_bad_name: the part holds ':', has a reserved stem, or ends with ' ' or
//     '.'; an empty part is not bad.
//   safe_file_name: the last part of a path (after '/' or '\') made usable as
//     a Windows file name: at most 200 characters, forbidden and invisible
//     characters as '_', trailing dots and blanks cut, "file" when nothing is
//     left, a reserved stem prefixed with '_'.
#pragma once

#include <string>
#include <string_view>

namespace remote::winname {

bool is_reserved_stem(std::string_view part);
bool is_bad_name(std::string_view part);
std::string safe_file_name(std::string_view path);

}  // namespace remote::winname
