// Tests of what the program does when the system refuses it a thread. The
// limit on processes (RLIMIT_NPROC) counts every thread of an account and
// does not hold root, so a test takes an account of its own first:
//   take_own_account()  as root, this process becomes user and group
//                       100000 + its process id, which no other process is,
//                       so the limit counts its own threads alone; under
//                       another account it stays as it is. False on failure.
//   allow_threads(n)    from now on at most n more threads (or processes)
//                       start: the limit is set to those the account runs
//                       now plus n. The hard limit stays, so a later call
//                       may raise it again. False on failure.
//   child_check(ok, what)  in such a child, where gtest's checks do not
//                       count: unless ok, writes `what` to standard error
//                       and ends the child with code 1.
// Both change the whole process: call them in the child of a death test
// (EXPECT_EXIT, expecting code 0). A child forked from a process whose pools
// had started has their state without their threads: such tests take the
// "threadsafe" style, whose child starts the test program afresh.
#pragma once

#include <string>

namespace testing_support {

bool take_own_account();
bool allow_threads(long n);
void child_check(bool ok, const std::string& what);

}  // namespace testing_support
