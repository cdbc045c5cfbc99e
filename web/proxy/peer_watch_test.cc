#include "web/proxy/peer_watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace browser::proxy {
namespace {

struct Pair {
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) near = fds[0], far = fds[1];
  }
  ~Pair() {
    close(near);
    close(far);
  }
  int near = -1, far = -1;
};

// A peer that takes nothing stalls a send once its buffer is full; the
// watch then says so at every look, however long the sender goes on waiting.
TEST(PeerWatch, APeerThatTakesNothingStallsTheSend) {
  const Pair pair;
  ASSERT_GE(pair.near, 0);
  PeerWatch watch(pair.near, std::chrono::milliseconds(50));
  EXPECT_TRUE(watch.look());
  EXPECT_TRUE(watch.taken_all());
  const std::string lots(8 << 20, 'x');
  EXPECT_EQ(send_taken(pair.near, lots, watch), Handed::stalled);
  EXPECT_FALSE(watch.look());
  EXPECT_FALSE(watch.taken_all());
}

// What the peer reads counts as progress; once it has read everything,
// nothing waits for it.
TEST(PeerWatch, WhatThePeerReadsIsProgress) {
  const Pair pair;
  ASSERT_GE(pair.near, 0);
  PeerWatch watch(pair.near, std::chrono::minutes(1));
  EXPECT_EQ(send_taken(pair.near, "hello", watch), Handed::whole);
  EXPECT_TRUE(watch.look());
  EXPECT_FALSE(watch.taken_all());
  char buf[5];
  ASSERT_EQ(read(pair.far, buf, sizeof buf), 5);
  EXPECT_TRUE(watch.look());
  EXPECT_TRUE(watch.taken_all());
  // A peer that has gone refuses what it is sent.
  ::shutdown(pair.far, SHUT_RD);
  EXPECT_EQ(send_taken(pair.near, "more", watch), Handed::refused);
}

}  // namespace
}  // namespace browser::proxy
