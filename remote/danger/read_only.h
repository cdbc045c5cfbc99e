// Whether a command line only reads: every command it runs is a known reading
// program (or a reading form of git, docker, sed, sort, curl, ...), it writes
// nowhere but to a null device or a scratch folder (/tmp/, /var/tmp/), and any
// Python program (after -c, or in a `python - <<EOF` here-document) or awk
// program it carries contains nothing that writes, deletes, runs programs or
// talks to the network. Unknown programs never count as reading.
//
//   command_only_reads("git log --oneline | head", Shell::Sh)        -> true
//   command_only_reads("Get-Content log.txt -Wait", Shell::PowerShell) -> false
#pragma once

#include <string_view>

#include "remote/shell/shell.h"

namespace remote {

bool command_only_reads(std::string_view command, Shell shell);

// The test a Python program passes before its command counts as reading: no
// writer word ("write", "subprocess", "os.remove", ...) and only reading
// open(...) calls. Comment lines are ignored.
bool python_source_only_reads(std::string_view source);

}  // namespace remote
