// Tests of what an ordinary user may not do, run the same way under root
// (as CI runs) and under an ordinary account.
//   as_ordinary_user(fn, folder)  runs fn in a forked child that, when the
//     tests run as root, first hands `folder` (and all below it) to "nobody"
//     (uid and gid 65534) and drops to that user; returns fn's text, or a
//     line saying why the child could not run it.
//   as_user(uid, fn, folder)  the same as the user id given: one no other
//     process runs as (say 100000 + the test's process id) gives the test a
//     process count of its own. Without root, as ourselves.
//   in_child(fn)  the same without a change of user: for what a test does
//     to its own process (closing its standard streams, say).
#pragma once

#include <functional>
#include <string>

namespace testing_support {

std::string as_ordinary_user(const std::function<std::string()>& fn, const std::string& folder);
std::string as_user(unsigned uid, const std::function<std::string()>& fn,
                    const std::string& folder);
std::string in_child(const std::function<std::string()>& fn);

}  // namespace testing_support
