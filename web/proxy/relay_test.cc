#include "web/proxy/relay.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testing/thread_limit.h"

namespace browser::proxy {
namespace {

using testing_support::child_check;

struct Pair {
  int near = -1, far = -1;
};

Pair socket_pair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  return {fds[0], fds[1]};
}

std::string read_to_end(int fd) {
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Exits 0 when a relay whose second direction gets no thread carries
// nothing and returns, and one that gets it carries the client's bytes.
[[noreturn]] void relay_under_a_thread_limit() {
  child_check(testing_support::take_own_account() && testing_support::allow_threads(0), "no limit");
  // The client's and the target's side, each with its far end in the relay.
  Pair client = socket_pair(), target = socket_pair();
  child_check(client.near >= 0 && target.near >= 0, "no sockets");
  child_check(write(client.near, "up", 2) == 2 && write(target.near, "down", 4) == 4, "no write");
  relay(client.far, target.far);
  close(client.far);
  close(target.far);
  child_check(read_to_end(client.near).empty() && read_to_end(target.near).empty(),
              "bytes carried with no thread for the second direction");

  child_check(testing_support::allow_threads(1), "the limit did not go up");
  client = socket_pair();
  target = socket_pair();
  // The client's end ends the relay, though the target has not ended (a
  // relay that waits for it anyway is ended by the alarm).
  child_check(write(client.near, "up", 2) == 2, "no write");
  shutdown(client.near, SHUT_WR);
  alarm(60);
  relay(client.far, target.far);
  alarm(0);
  const std::string down = read_to_end(client.near), up = read_to_end(target.near);
  child_check(down.empty() && up == "up", "carried: " + down + " / " + up);
  std::_Exit(0);
}

TEST(RelayDeathTest, NoThreadForTheSecondDirectionEndsTheConnection) {
  EXPECT_EXIT(relay_under_a_thread_limit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace browser::proxy
