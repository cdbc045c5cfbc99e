// The normalised name of a command word, the form in which every check
// compares program names: the text after the last '/' or '\', ASCII letters
// lower-cased, a final ".exe" removed. "/usr/bin/Kill" gives "kill",
// "C:\Windows\System32\TaskKill.EXE" gives "taskkill", "dir/" gives "".
#pragma once

#include <string>
#include <string_view>

namespace remote::danger {

std::string program_name(std::string_view word);

}  // namespace remote::danger
