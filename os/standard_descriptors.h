// The standard descriptors (0, 1, 2) at the start of the process. One that
// the caller left closed (`orvo connect >&-`) would be the number the next
// file or socket opened gets, and what is written to standard output would
// go into it. Each closed one is opened on /dev/null, before anything else
// opens a file, for the other direction than its use (0 for writing, 1 and 2
// for reading): reading or writing it still fails as on a closed descriptor,
// so output that reaches nowhere is still reported (os/standard_output.h).
#pragma once

namespace orvo::os {

void hold_standard_descriptors();

}  // namespace orvo::os
