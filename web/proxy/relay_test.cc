#include "web/proxy/relay.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "web/net/socket.h"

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
  // The client's end goes on to the target, and a target that says nothing
  // after it ends the relay though it has not ended (a relay that waits for
  // it anyway is ended by the alarm).
  child_check(write(client.near, "up", 2) == 2, "no write");
  shutdown(client.near, SHUT_WR);
  alarm(60);
  relay(client.far, target.far);
  alarm(0);
  close(client.far);
  close(target.far);
  const std::string down = read_to_end(client.near), up = read_to_end(target.near);
  child_check(down.empty() && up == "up", "carried: " + down + " / " + up);
  std::_Exit(0);
}

TEST(RelayDeathTest, NoThreadForTheSecondDirectionEndsTheConnection) {
  EXPECT_EXIT(relay_under_a_thread_limit(), ::testing::ExitedWithCode(0), "");
}

// A target that takes nothing ends the relay once a write to it has made no
// progress for the stall time, though the client has not ended: a client
// that goes while its bytes wait behind those the target will not take
// sends its end behind them too.
// Either side that takes nothing of what it is sent ends the relay: a
// target that reads nothing of an upload, a client that reads nothing of
// the answer.
TEST(Relay, ASideThatTakesNothingEndsIt) {
  for (const bool target_stalls : {true, false}) {
    const Pair client = socket_pair(), target = socket_pair();
    ASSERT_GE(client.near, 0);
    ASSERT_GE(target.near, 0);
    std::mutex mu;
    std::condition_variable changed;
    bool ended = false;
    auto relaying = orvo::start_thread("test relay", [&] {
      relay(client.far, target.far, std::chrono::milliseconds(50));
      std::lock_guard lock(mu);
      ended = true;
      changed.notify_all();
    });
    ASSERT_TRUE(relaying);
    // Far more than the two connections buffer: the write blocks until the
    // relay cuts the writer off (or, should it never, for a minute).
    const int writer = target_stalls ? client.near : target.near;
    ASSERT_TRUE(web::net::set_send_timeout(writer, std::chrono::minutes(1)));
    const std::string lots(8 << 20, 'x');
    EXPECT_LT(::send(writer, lots.data(), lots.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(lots.size()))
        << (target_stalls ? "target" : "client");
    std::unique_lock lock(mu);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return ended; }))
        << (target_stalls ? "target" : "client");
    lock.unlock();
    // Whatever happened, the relay ends once both sides have.
    for (const int fd : {client.near, target.near, client.far, target.far})
      ::shutdown(fd, SHUT_RDWR);
    relaying->join();
    for (const int fd : {client.near, target.near, client.far, target.far}) close(fd);
  }
}

// Over TCP the relay's own socket takes a little more each time the target,
// which reads nothing, answers a probe of its shut window, though it takes
// none of it: the stall counts from the last bytes the target took all the
// same.
TEST(Relay, TheStallCountsFromTheLastBytesTheTargetTook) {
  const auto loopback = *web::net::IpAddress::parse("127.0.0.1");
  const auto listener = web::net::listen_tcp({loopback, 0}).value();
  const auto target =
      web::net::connect_tcp({loopback, web::net::local_port(listener)}, std::chrono::seconds(10))
          .value();
  const web::net::Socket still(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(still.valid());
  const Pair client = socket_pair();
  ASSERT_GE(client.near, 0);
  const std::chrono::milliseconds stall(1000);
  std::mutex mu;
  std::condition_variable changed;
  std::optional<std::chrono::steady_clock::time_point> ended;
  auto relaying = orvo::start_thread("test relay", [&] {
    relay(client.far, target.fd(), stall);
    std::lock_guard lock(mu);
    ended = std::chrono::steady_clock::now();
    changed.notify_all();
  });
  ASSERT_TRUE(relaying);
  // The client sends until the relay cuts it off.
  auto sending = orvo::start_thread("test client", [&] {
    const std::string block(1 << 20, 'x');
    while (::send(client.near, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  ASSERT_TRUE(sending);
  // When the bytes waiting at the target last grew, looked at until the
  // relay ends (or, should it never, for a minute).
  int taken = -1;
  auto last_taken = std::chrono::steady_clock::now();
  const auto limit = last_taken + std::chrono::minutes(1);
  std::unique_lock lock(mu);
  while (!changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return ended.has_value(); }) &&
         std::chrono::steady_clock::now() < limit) {
    int now_taken = 0;
    ASSERT_EQ(::ioctl(still.fd(), FIONREAD, &now_taken), 0);
    if (now_taken != taken) last_taken = std::chrono::steady_clock::now();
    taken = now_taken;
  }
  ASSERT_TRUE(ended.has_value());
  lock.unlock();
  // A bound that runs from the last byte taken ends the relay a stall and at
  // most one look later; one restarted by the relay's own buffer ends it
  // well over two stalls after.
  EXPECT_LT(*ended - last_taken, 2 * stall);
  EXPECT_GT(*ended - last_taken, stall / 2);
  relaying->join();
  ::shutdown(client.near, SHUT_RDWR);
  sending->join();
  close(client.near);
  close(client.far);
}

// A TCP connection on loopback: `near` is the test's end, `far` the relay's.
struct TcpPair {
  web::net::Socket near, far;
};

TcpPair tcp_pair() {
  const auto loopback = *web::net::IpAddress::parse("127.0.0.1");
  const auto listener = web::net::listen_tcp({loopback, 0}).value();
  auto near =
      web::net::connect_tcp({loopback, web::net::local_port(listener)}, std::chrono::seconds(10))
          .value();
  web::net::Socket far(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  return {std::move(near), std::move(far)};
}

// The relay between the far ends of the two connections, on a thread of its
// own; once it returns, the far ends are closed, as the proxy closes them.
Result<orvo::Thread> relay_on_thread(TcpPair& client, TcpPair& target,
                                     std::chrono::milliseconds stall) {
  return orvo::start_thread("test relay", [&client, &target, stall] {
    relay(client.far.fd(), target.far.fd(), stall);
    client.far = web::net::Socket();
    target.far = web::net::Socket();
  });
}

// A client that takes nothing of an answer still coming is cut off with a
// reset, not an end: what it has not taken would look like the whole answer.
TEST(Relay, AClientCutOffForTakingNothingSeesAReset) {
  TcpPair client = tcp_pair(), target = tcp_pair();
  ASSERT_TRUE(client.far.valid());
  ASSERT_TRUE(target.far.valid());
  auto relaying = relay_on_thread(client, target, std::chrono::milliseconds(200));
  ASSERT_TRUE(relaying);
  // The target sends until the relay has cut it off.
  auto sending = orvo::start_thread("test target", [&] {
    const std::string block(1 << 20, 'x');
    while (::send(target.near.fd(), block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  ASSERT_TRUE(sending);
  relaying->join();
  sending->join();
  ASSERT_TRUE(web::net::set_receive_timeout(client.near.fd(), std::chrono::minutes(1)));
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(client.near.fd(), buf, sizeof buf, 0)) > 0) {
  }
  EXPECT_EQ(n < 0 ? errno : 0, ECONNRESET);
}

// A target that takes nothing of an upload while its answer is still on its
// way (it has neither ended nor reset) is cut off once the stall has
// passed; the client, cut off before the target's end, sees a reset behind
// the part of the answer it got, not an end: that part is not the whole
// answer.
TEST(Relay, AClientCutOffWithATargetThatTakesNothingSeesAReset) {
  TcpPair client = tcp_pair(), target = tcp_pair();
  ASSERT_TRUE(client.far.valid());
  ASSERT_TRUE(target.far.valid());
  auto relaying = relay_on_thread(client, target, std::chrono::milliseconds(200));
  ASSERT_TRUE(relaying);
  // An answer without a length: only the connection's end tells where it ends.
  const std::string part = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nthe first part";
  ASSERT_EQ(::send(target.near.fd(), part.data(), part.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(part.size()));
  ASSERT_TRUE(web::net::set_receive_timeout(client.near.fd(), std::chrono::minutes(1)));
  std::string got;
  char buf[4096];
  ssize_t n = 0;
  while (got.size() < part.size() && (n = ::recv(client.near.fd(), buf, sizeof buf, 0)) > 0)
    got.append(buf, static_cast<size_t>(n));
  ASSERT_EQ(got, part);
  // Then the client uploads until the relay has cut it off; the target reads
  // none of it. The reset reaches whichever of the client's read and send
  // meets it first; after an end, either would see only that end.
  int send_why = 0;
  auto sending = orvo::start_thread("test client", [&] {
    const std::string block(1 << 20, 'u');
    while (::send(client.near.fd(), block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
    send_why = errno;
  });
  ASSERT_TRUE(sending);
  relaying->join();
  while ((n = ::recv(client.near.fd(), buf, sizeof buf, 0)) > 0)
    got.append(buf, static_cast<size_t>(n));
  const int why = n < 0 ? errno : 0;
  ::shutdown(client.near.fd(), SHUT_RDWR);
  sending->join();
  EXPECT_EQ(got, part);
  EXPECT_TRUE(why == ECONNRESET || send_why == ECONNRESET)
      << "read: " << std::strerror(why) << ", send: " << std::strerror(send_why);
}

// A target that answers at once and ends its side, then reads what the
// client still sends (a server that answers a request before its body is
// all in, and takes the rest): the client's end, not the answer's, ends what
// goes up, so the target gets every byte the client sent before its end.
TEST(Relay, WhatTheClientSendsAfterTheTargetsEndReachesATargetStillReading) {
  TcpPair client = tcp_pair(), target = tcp_pair();
  ASSERT_TRUE(client.far.valid());
  ASSERT_TRUE(target.far.valid());
  auto relaying = orvo::start_thread(
      "test relay", [&] { relay(client.far.fd(), target.far.fd(), std::chrono::minutes(1)); });
  ASSERT_TRUE(relaying);
  // Far more than the sockets between the two buffer: most of it is still
  // with the client when the target ends.
  std::string body(8 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + i / 7);
  auto uploading = orvo::start_thread("test client", [&] {
    (void)::send(client.near.fd(), body.data(), body.size(), MSG_NOSIGNAL);
    ::shutdown(client.near.fd(), SHUT_WR);
  });
  ASSERT_TRUE(uploading);
  ASSERT_EQ(::send(target.near.fd(), "HTTP/1.1 200 OK\r\n\r\n", 19, MSG_NOSIGNAL), 19);
  ::shutdown(target.near.fd(), SHUT_WR);
  EXPECT_EQ(read_to_end(client.near.fd()), "HTTP/1.1 200 OK\r\n\r\n");
  const std::string up = read_to_end(target.near.fd());
  uploading->join();
  relaying->join();
  EXPECT_EQ(up.size(), body.size());
  EXPECT_TRUE(up == body);
}

// Bytes waiting in the socket's receive (SIOCINQ) or send (SIOCOUTQ) queue.
int queued(int fd, unsigned long which) {
  int n = -1;
  return ::ioctl(fd, which, &n) == 0 ? n : -1;
}

// A client that has the whole of a framed answer on its way (more than it
// has room for yet), ends its side, and reads it a little later: the target
// keeps its connection open and says nothing more, for the answer is whole.
// Every byte of that answer still reaches the client; however the relay ends
// the connection, it throws away nothing the target sent.
TEST(Relay, AHalfClosedClientThatReadsLateGetsTheWholeAnswer) {
  TcpPair client = tcp_pair(), target = tcp_pair();
  ASSERT_TRUE(client.far.valid());
  ASSERT_TRUE(target.far.valid());
  // A client with little room: the answer waits in the relay's socket.
  const int room = 8192;
  ASSERT_EQ(::setsockopt(client.near.fd(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
  auto relaying = relay_on_thread(client, target, std::chrono::minutes(1));
  ASSERT_TRUE(relaying);
  const std::string request = "GET / HTTP/1.1\r\nHost: t\r\n\r\n";
  ASSERT_EQ(::send(client.near.fd(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // The answer goes out piece by piece until the relay has read all of it
  // and part of it waits in the relay's socket for room at the client.
  const std::string piece(4096, 'x');
  std::string answer;
  while (answer.size() < (64 << 20) &&
         (answer.size() < queued(client.near.fd(), SIOCINQ) + 65536u ||
          queued(client.far.fd(), SIOCOUTQ) < 32768 || queued(target.far.fd(), SIOCINQ) != 0)) {
    if (queued(target.far.fd(), SIOCINQ) != 0) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(::send(target.near.fd(), piece.data(), piece.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(piece.size()));
    answer += piece;
  }
  ASSERT_GT(queued(client.far.fd(), SIOCOUTQ), 0);
  ::shutdown(client.near.fd(), SHUT_WR);
  ASSERT_TRUE(web::net::set_receive_timeout(target.near.fd(), std::chrono::minutes(1)));
  EXPECT_EQ(read_to_end(target.near.fd()), request);
  // A client busy elsewhere for a moment: this input's point, not a wait
  // for a state of the relay.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(web::net::set_receive_timeout(client.near.fd(), std::chrono::minutes(1)));
  std::string got;
  std::vector<char> buf(1 << 16);
  ssize_t n;
  while (got.size() < answer.size() &&
         (n = ::recv(client.near.fd(), buf.data(), buf.size(), 0)) > 0)
    got.append(buf.data(), static_cast<size_t>(n));
  EXPECT_EQ(got.size(), answer.size());
  EXPECT_TRUE(got == answer);
  ::shutdown(target.near.fd(), SHUT_RDWR);
  relaying->join();
}

}  // namespace
}  // namespace browser::proxy
