// A listening TCP socket on 127.0.0.1 at a port the system chooses, for the
// test servers. Throws when it cannot listen.
#pragma once

namespace testing_support {

struct Listener {
  int fd = -1;
  int port = 0;
};

Listener listen_on_loopback(const char* who);

}  // namespace testing_support
