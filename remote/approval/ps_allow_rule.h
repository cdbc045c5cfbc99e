// The stricter PowerShell test an allow rule needs after the shape check: a
// plain line of letters, digits and " -./:=\_", a cmdlet or program called by
// name (not by path, not a script file), only read-only cmdlets when a cmdlet
// or alias is named, and no later word pointing outside the folder. Gives the
// words split at single spaces (two spaces give an empty word), or the reason.
//   "gci src" -> {"gci", "src"};  "Remove-Item x" -> "읽기 전용이 아닌 PowerShell 명령"
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace remote::ps {

std::expected<std::vector<std::string>, std::string> check_allow_command(std::string_view text);

}  // namespace remote::ps
