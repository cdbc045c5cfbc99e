// Refusals a container's system-call filter may make, for tests of what
// runs where they are made.
//   refuse_namespaces(and_filters)  this process and everything it starts
//     from now on may make no new namespace: unshare and a clone with a
//     namespace flag fail with EPERM (clone3, whose flags a filter cannot
//     read, with ENOSYS, so that callers fall back to clone); with
//     `and_filters`, no system-call filter of their own either. Empty, or
//     why the filter could not be had.
#pragma once

#include <string>

namespace testing_support {

std::string refuse_namespaces(bool and_filters = false);

}  // namespace testing_support
