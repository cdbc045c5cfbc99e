// Tests of what an ordinary user may not do, run the same way under root
// (as CI runs) and under an ordinary account.
//   as_ordinary_user(fn, folder)  runs fn in a forked child that, when the
//     tests run as root, first hands `folder` (and all below it) to "nobody"
//     (uid and gid 65534) and drops to that user; returns fn's text, or a
//     line saying why the child could not run it.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

std::string as_ordinary_user(const std::function<std::string()>& fn, const std::string& folder);

}  // namespace testing_support
