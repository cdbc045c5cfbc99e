// A TCP socket listening on 127.0.0.1 at a port the system picked, for test
// servers and for tests that need a port that answers.
#pragma once

namespace testing_support {

struct Listening {
  int fd = -1;
  int port = 0;
};

// Throws std::runtime_error when no socket can be had.
Listening listen_on_loopback(int backlog);

}  // namespace testing_support
