// Nested shells: `pwsh -Command …`, `powershell -EncodedCommand …`,
// `cmd /c …`, `wsl …` and `bash -c …` hand another shell the real command.
// unwrap_shell_call parses that text with the inner shell's parser at
// depth + 1 into the same model and answers true; the outer command is then
// not recorded. Without a command text (`pwsh -File x.ps1`, `cmd` alone) it
// answers false and the outer command is recorded. An -EncodedCommand value
// that does not decode sets dynamic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/shell/command.h"

namespace remote::ps {

// `program` is the normalised program name, `args` the arguments as the
// calling parser produced them.
bool unwrap_shell_call(std::string_view program, const std::vector<std::string>& args, int depth,
                       ParsedCommand& model);

// A command word made by a variable (`%COMSPEC%`, `& $env:ComSpec`,
// `& "$PSHOME\pwsh"`): unwrapped as the shell its visible name shows, or as
// cmd.exe when a /c, /k or /r switch follows. The caller has set dynamic.
bool unwrap_variable_shell(std::string_view word, const std::vector<std::string>& args, int depth,
                           ParsedCommand& model);

// Standard Base64, trimmed; stops at the first '='; any other character
// outside the alphabet (white space inside included) is a failure.
std::optional<std::string> decode_base64(std::string_view text);
// Little-endian UTF-16 to UTF-8; an odd length or an unpaired surrogate fails.
std::optional<std::string> decode_utf16le(std::string_view bytes);

}  // namespace remote::ps
