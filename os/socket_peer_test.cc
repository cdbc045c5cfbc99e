/*
 * Checks over real loopback connections that the peer lookup finds the socket at the other end,
 * its owner and whether a process holds it. Each connection has a client end, whose inode fstat
 * gives for comparison, and an accepted end, which is handed to peer_socket. The kernel completes
 * a connection in the listen backlog, so connecting and then accepting works in a single thread. A
 * forked child and a client under another user show that owner and holder are separate questions.
 */
#include "os/socket_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/fd.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

// A listening socket on a loopback port of IPv4.
struct Listener {
  Listener() {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(::listen(fd.get(), 8), 0);
    // The port was left 0 for bind, so the kernel picked a free one and only getsockname can tell
    // which.
    socklen_t len = sizeof at;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &len);
    port = ntohs(at.sin_port);
  }
  fdio::Fd accept() const { return fdio::Fd(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC)); }

  // Initialised before the constructor's body runs, which binds it.
  fdio::Fd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  uint16_t port = 0;
};

// A socket of the family connected to 127.0.0.1 (as ::ffff:127.0.0.1 for IPv6).
fdio::Fd connect_to(int family, uint16_t port) {
  fdio::Fd s(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int r = -1;
  if (family == AF_INET) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    r = ::connect(s.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
  } else {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &to.sin6_addr);
    to.sin6_port = htons(port);
    r = ::connect(s.get(), reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  EXPECT_EQ(r, 0) << family;
  return s;
}

// A socket's st_ino is the same number that the /proc tables and the fd links show.
uint64_t inode_of(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return st.st_ino;
}

TEST(PeerSocket, TheOtherEndsOwnerAndInodeAndWhoHoldsIt) {
  const Listener listener;
  // On the IPv6 pass the accepted end still has IPv4 addresses, so the lookup goes through tcp
  // first and finds the client only in tcp6, under the mapped addresses.
  for (const int family : {AF_INET, AF_INET6}) {
    const fdio::Fd client = connect_to(family, listener.port);
    const fdio::Fd accepted = listener.accept();
    const auto peer = peer_socket(accepted.get());
    ASSERT_TRUE(peer) << family;
    EXPECT_EQ(peer->owner, ::geteuid());
    EXPECT_EQ(peer->inode, inode_of(client.get())) << family;
    EXPECT_TRUE(holds_socket(::getpid(), peer->inode));
    // The accepted end is another socket.
    EXPECT_NE(peer->inode, inode_of(accepted.get()));
  }
  EXPECT_FALSE(holds_socket(testing_support::gone_pid(), inode_of(listener.fd.get())));

  // A child that has closed its copies of ours.
  fdio::Pipe ready, release;
  ASSERT_TRUE(ready.open() && release.open());
  const fdio::Fd client = connect_to(AF_INET, listener.port);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child's inherited copy of the client socket must go, or it would hold the peer's socket
    // as well; only its two pipe ends and 0 to 2 stay.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != release.read.get() && fd != ready.write.get()) ::close(fd);
    (void)::write(ready.write.get(), "r", 1);
    char c;
    (void)::read(release.read.get(), &c, 1);
    ::_exit(0);
  }
  // With this copy closed, a child that dies before writing gives the read below end of file
  // instead of a hang.
  ready.write.reset();
  release.read.reset();
  char c;
  ASSERT_EQ(::read(ready.read.get(), &c, 1), 1);
  const fdio::Fd accepted = listener.accept();
  const auto peer = peer_socket(accepted.get());
  ASSERT_TRUE(peer);
  EXPECT_FALSE(holds_socket(child, peer->inode));
  EXPECT_TRUE(holds_socket(::getpid(), peer->inode));
  // This is the last write end, so closing it ends the child's read and lets waitpid return.
  release.write.reset();
  ::waitpid(child, nullptr, 0);
}

TEST(PeerSocket, AnotherUsersSocketShowsItsOwner) {
  const Listener listener;
  const testing_support::TempDir dir;
  std::string child_says;
  std::thread other([&] {
    child_says = testing_support::as_ordinary_user(
        [&] {
          const fdio::Fd s = connect_to(AF_INET, listener.port);
          char c;
          // Holds the connection until the other end closes it.
          (void)::recv(s.get(), &c, 1, 0);
          return std::string("connected");
        },
        dir.path());
  });
  const fdio::Fd accepted = listener.accept();
  // The lookup comes before the shutdown, which ends the client's recv; after that the client
  // closes its socket and may no longer be found.
  const auto peer = peer_socket(accepted.get());
  ::shutdown(accepted.get(), SHUT_RDWR);
  other.join();
  EXPECT_EQ(child_says, "connected");
  // Asserted after the join, because leaving the test with a joinable thread would terminate the
  // process.
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->owner, ::geteuid() == 0 ? 65534u : ::geteuid());
  EXPECT_FALSE(holds_socket(::getpid(), peer->inode));
}

TEST(PeerSocket, NoneForWhatIsNoTcpConnection) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const fdio::Fd a(pair[0]), b(pair[1]);
  // A Unix socket's family is neither AF_INET nor AF_INET6, so no table is read for it.
  EXPECT_FALSE(peer_socket(a.get()));
  const Listener listener;
  // A listening socket has an address of its own but no peer, so getpeername fails.
  EXPECT_FALSE(peer_socket(listener.fd.get()));
}

}  // namespace
}  // namespace orvo::os
