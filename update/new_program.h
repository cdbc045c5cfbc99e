// Whether a file from a release can take the place of this program; the
// install asks before anything is moved, so that a release that holds no
// working program (an empty file, zeros, a script, a build for another
// processor) leaves the installed one as it is.
//   check_program_file(path)  a regular file of at most 200 MiB (the most a
//       release may be) that begins with the ELF header of an executable for
//       the processor this program was built for: its class, byte order and
//       machine number
//   check_program_starts(path, limit)  started with "--version" it ends
//       with 0 within the limit and its first line begins "orvo ". It runs
//       as os/contained_run.h runs a program: in a process-id namespace of
//       its own where the system allows one, elsewhere in its keeper's
//       process group under a filter that keeps its hands off every other
//       process (where neither can be had it is not run, and the error says
//       so), without any capability, with PATH alone in its
//       environment, no input, its error output discarded, no descriptor of
//       ours, 1 GiB of address space per process and 64 processes and
//       threads of its own beyond the user's others; only the first 4 KiB
//       it writes is read, and whatever it started (a daemon after setsid
//       and a double fork too) is stopped before the answer, at its end or
//       at the limit; a keeper ended from outside fails the check (what the
//       release started ends with the keeper's group or namespace)
//   check_new_program(path)  both, the start only when the file passed
// The errors name what was wrong; the caller adds that nothing was changed.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"

namespace orvo::update {

inline constexpr std::chrono::seconds kStartCheckLimit{30};

Result<void> check_program_file(const std::string& path);
Result<void> check_program_starts(const std::string& path,
                                  std::chrono::milliseconds limit = kStartCheckLimit);
Result<void> check_new_program(const std::string& path);

}  // namespace orvo::update
