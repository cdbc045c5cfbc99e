#include "os/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orvo::os {
namespace {

// In a child: standard input and output closed as a caller may leave them.
// Afterwards the next file opened gets a number past them, and using them
// still fails as on a closed descriptor; they stay inheritable like any
// standard descriptor. The child's exit code names the first check that
// failed.
TEST(StandardDescriptorsDeathTest, ClosedOnesAreHeldAndStillFailAsClosed) {
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        hold_standard_descriptors();
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (next <= STDERR_FILENO) std::_Exit(1);
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != -1 || errno != EBADF) std::_Exit(2);
        if (::write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF) std::_Exit(3);
        if (::fcntl(STDIN_FILENO, F_GETFD) != 0 || ::fcntl(STDOUT_FILENO, F_GETFD) != 0)
          std::_Exit(4);
        // An open standard error is left as it was.
        if (::write(STDERR_FILENO, "kept\n", 5) != 5) std::_Exit(5);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "kept");
}

}  // namespace
}  // namespace orvo::os
