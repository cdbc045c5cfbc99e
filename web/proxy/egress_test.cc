#include "web/proxy/egress.h"

#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "testing/process.h"
#include "testing/raw_server.h"
#include "testing/tinyproxy.h"
#include "web/net/test_resolver.h"

namespace browser::proxy {
namespace {

using testing_support::RawAnswer;
using testing_support::RawRequest;
using testing_support::RawServer;
using web::net::IpAddress;

std::string forbidden(const std::string& reason) {
  const std::string body = "orvo: " + reason + "\n";
  return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The egress proxy on a loopback port, served on a thread until the test ends.
class Proxy {
 public:
  explicit Proxy(Egress egress) : proxy_(LoopbackProxy::start(std::move(egress)).value()) {}
  uint16_t port() const { return proxy_->port(); }

  // Sends the bytes and gives all that comes back until the proxy closes.
  // The sending side is ended first unless a relay is to carry the answer
  // (a proxy further on may take the end of one direction for the end of
  // both).
  std::string exchange(std::string_view bytes, bool end_input = true) const {
    auto s =
        web::net::connect_tcp({*IpAddress::parse("127.0.0.1"), port()}, std::chrono::seconds(10))
            .value();
    web::net::set_receive_timeout(s.fd(), std::chrono::seconds(60));
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(s.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (end_input) ::shutdown(s.fd(), SHUT_WR);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  std::unique_ptr<LoopbackProxy> proxy_;
};

// A connection to the proxy on the test's side, sending and reading raw bytes.
web::net::Socket connect_to(uint16_t port) {
  return web::net::connect_tcp({*IpAddress::parse("127.0.0.1"), port}, std::chrono::seconds(10))
      .value();
}

bool send_bytes(const web::net::Socket& s, std::string_view bytes) {
  return ::send(s.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

// Whether the proxy has closed the connection (an end or a reset), asked
// without waiting.
bool closed_by_proxy(const web::net::Socket& s) {
  char c;
  const ssize_t n = ::recv(s.fd(), &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Up to `count` bytes, fewer when the connection ends first.
std::string read_some(const web::net::Socket& s, size_t count) {
  web::net::set_receive_timeout(s.fd(), std::chrono::seconds(60));
  std::string out(count, '\0');
  size_t got = 0;
  for (ssize_t n; got < count && (n = ::recv(s.fd(), out.data() + got, count - got, 0)) > 0;)
    got += static_cast<size_t>(n);
  out.resize(got);
  return out;
}

// One answer read from the socket: its head and the body its Content-Length
// announces; what came when the connection ends before that.
std::string read_answer(const web::net::Socket& s) {
  web::net::set_receive_timeout(s.fd(), std::chrono::seconds(60));
  std::string out;
  char buf[4096];
  while (true) {
    const size_t head_end = out.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const size_t at = out.find("Content-Length: ");
      const size_t length = at < head_end ? std::stoul(out.substr(at + 16)) : 0;
      if (out.size() >= head_end + 4 + length) return out;
    }
    const ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

Egress rules_form(std::vector<std::string> hosts, std::optional<std::string> upstream = {}) {
  return Egress{host::WebRules{std::move(hosts), {}, false}, std::move(upstream)};
}

TEST(EgressProxy, RefusesWhatTheListDoesNotName) {
  const Proxy proxy(rules_form({"docs.test:443", "*.corp.test:8443"}));
  EXPECT_EQ(proxy.exchange("CONNECT a.test:443 HTTP/1.1\r\nHost: a.test:443\r\n\r\n"),
            forbidden("a.test:443 는 허용한 주소가 아니다"));
  EXPECT_EQ(proxy.exchange("CONNECT git.corp.test HTTP/1.1\r\n\r\n"),
            forbidden("git.corp.test:443 는 허용한 주소가 아니다"));
  EXPECT_EQ(proxy.exchange("GET http://docs.test:8080/x HTTP/1.1\r\n\r\n"),
            forbidden("docs.test:8080 는 허용한 주소가 아니다"));
  // Even a listed host is never this computer.
  const Proxy loopback(rules_form({"127.0.0.1"}));
  EXPECT_EQ(loopback.exchange("CONNECT 127.0.0.1:443 HTTP/1.1\r\n\r\n"),
            forbidden("127.0.0.1 는 열 수 없는 주소다(이 컴퓨터 자신·링크 로컬)"));
  EXPECT_EQ(Proxy(rules_form({})).exchange("CONNECT docs.test:443 HTTP/1.1\r\n\r\n"),
            forbidden("docs.test:443 는 허용한 주소가 아니다"));
}

TEST(EgressProxy, MalformedRequests) {
  const Proxy proxy(rules_form({"a.test"}));
  std::string many_headers = "GET http://b.test/ HTTP/1.1\r\n";
  for (int i = 0; i < 101; ++i) many_headers += "X-N: " + std::to_string(i) + "\r\n";
  // A head of `size` bytes in all, its blank line included.
  const auto head_of = [](size_t size) {
    std::string head = "GET http://b.test/ HTTP/1.1\r\n";
    while (head.size() + 2 < size) {
      const size_t pad = std::min<size_t>(8000, size - 2 - head.size());
      head += pad < 6 ? std::string(pad - 2, 'X') + "\r\n"
                      : "X-P: " + std::string(pad - 7, 'a') + "\r\n";
    }
    return head + "\r\n";
  };
  ASSERT_EQ(head_of(65536).size(), 65536u);
  struct Case {
    std::string request;
    std::string answer;  // "" : closed unanswered
  };
  const Case cases[] = {
      {"GET /index.html HTTP/1.1\r\nHost: a.test\r\n\r\n", forbidden("http 주소만 받는다")},
      {"GET ftp://a.test/ HTTP/1.1\r\n\r\n", forbidden("http 주소만 받는다")},
      {"CONNECT [::1 HTTP/1.1\r\n\r\n", forbidden("주소 모양이 이상하다")},
      {"CONNECT a.test:99999 HTTP/1.1\r\n\r\n", forbidden("주소 모양이 이상하다")},
      {"GET http://a.test/\r\n\r\n", ""},
      {"GET http://a.test/" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n", ""},
      {"GET http://a.test/ HTTP/1.1\r\nHost: a.test", ""},
      // 101 header lines are taken (then b.test is refused), 102 are not.
      {many_headers + "\r\n", forbidden("b.test:80 는 허용한 주소가 아니다")},
      {many_headers + "X-N: 101\r\n\r\n", ""},
      // 64 KiB of head in all are taken, a byte more is not.
      {head_of(65536), forbidden("b.test:80 는 허용한 주소가 아니다")},
      {head_of(65537), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy.exchange(c.request), c.answer) << c.request;
}

// The answer to `request` once the proxy serves it (once a place among the
// connections it serves is free), or the last answer after `within`.
std::string answer_once_served(const Proxy& proxy, const std::string& request,
                               const std::string& served,
                               std::chrono::seconds within = std::chrono::minutes(1)) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (answer != served && std::chrono::steady_clock::now() < deadline)
    answer = proxy.exchange(request);
  return answer;
}

TEST(EgressProxy, ServesAtMost64ConnectionsAtOnce) {
  Egress egress = rules_form({"a.test"});
  // Idle connections stay for the whole test, however slow the machine.
  egress.head_time = std::chrono::hours(1);
  const Proxy proxy(std::move(egress));
  const std::string request = "CONNECT b.test:443 HTTP/1.1\r\n\r\n";
  const std::string refusal = forbidden("b.test:443 는 허용한 주소가 아니다");

  std::vector<web::net::Socket> idle;
  for (int i = 0; i < 64; ++i) idle.push_back(connect_to(proxy.port()));
  // The proxy takes connections in turn: the 65th is closed unanswered.
  EXPECT_EQ(proxy.exchange(request), "");
  for (const auto& s : idle) EXPECT_FALSE(closed_by_proxy(s));

  // Once one of them has gone, a connection is served again.
  idle.pop_back();
  EXPECT_EQ(answer_once_served(proxy, request, refusal), refusal);
}

// A tunnel ends with either side, and its place among the 64 with it: once
// the client has gone though the target stays silent, and once the target
// has gone though the client stays.
TEST(EgressProxy, ATunnelsPlaceIsFreeOnceEitherSideHasGone) {
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  for (const bool client_goes : {true, false}) {
    // A listed host that takes connections and says nothing.
    const web::net::Socket silent =
        web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
    const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(silent));
    AddressPolicy policy;
    policy.settings->set({host::WebRules{{}, {at}, true}, {}});
    const std::string request = "CONNECT " + at + " HTTP/1.1\r\nHost: " + at + "\r\n\r\n";
    const Proxy proxy(Egress{policy, std::nullopt});
    std::vector<web::net::Socket> clients, targets;
    for (int i = 0; i < 64; ++i) {
      clients.push_back(connect_to(proxy.port()));
      ASSERT_TRUE(send_bytes(clients.back(), request));
      ASSERT_EQ(read_some(clients.back(), established.size()), established);
      const int fd = ::accept4(silent.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(fd, 0);
      targets.emplace_back(fd);
    }
    EXPECT_EQ(proxy.exchange(request), "") << "a place was free";
    // One side goes; the other sees the tunnel end and stays.
    std::vector<web::net::Socket>& going = client_goes ? clients : targets;
    const std::vector<web::net::Socket>& staying = client_goes ? targets : clients;
    going.clear();
    for (const auto& s : staying) EXPECT_EQ(read_some(s, 1), "");
    EXPECT_EQ(answer_once_served(proxy, request, established), established)
        << (client_goes ? "clients gone" : "targets gone");
  }
}

// A target that answers each connection's request head with the same bytes,
// ends its side, reads what still comes until the other end has taken the
// whole answer, and closes at once: what it is sent afterwards is answered
// with a reset. One that aborts resets the connection instead of its end,
// once the other end has taken the whole answer.
class QuickTarget {
 public:
  explicit QuickTarget(std::string answer, bool aborts = false)
      : answer_(std::move(answer)),
        aborts_(aborts),
        listener_(web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value()),
        thread_([this] { serve(); }) {}
  ~QuickTarget() {
    ::shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string at() const { return "127.0.0.1:" + std::to_string(web::net::local_port(listener_)); }

 private:
  void serve() const {
    for (int fd; (fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      const web::net::Socket s(fd);
      std::string head;
      char buf[4096];
      for (ssize_t n;
           head.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        head.append(buf, static_cast<size_t>(n));
      if (!send_bytes(s, answer_)) continue;
      if (aborts_) {
        while (web::net::untaken_bytes(fd).value_or(0) > 0) ::poll(nullptr, 0, 10);
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        continue;
      }
      ::shutdown(fd, SHUT_WR);
      pollfd p{fd, POLLIN, 0};
      while (web::net::untaken_bytes(fd).value_or(0) > 0 && ::poll(&p, 1, 10) >= 0)
        if (p.revents != 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
  }

  const std::string answer_;
  const bool aborts_;
  const web::net::Socket listener_;
  std::thread thread_;
};

// A connection to the proxy whose receive buffer holds little, so the proxy
// has a large part of an answer still to hand over when the target ends.
web::net::Socket connect_narrow(uint16_t port) {
  web::net::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int size = 4096;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(s.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  return s;
}

// Asks the proxy for the page "/" at `at`: inside a tunnel or as a plain
// request. True when the request is sent (and the tunnel is there).
bool ask_for_page(const web::net::Socket& s, const std::string& at, bool tunnel) {
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  if (!tunnel) return send_bytes(s, "GET http://" + at + "/ HTTP/1.1\r\nHost: " + at + "\r\n\r\n");
  return send_bytes(s, "CONNECT " + at + " HTTP/1.1\r\n\r\n") &&
         read_some(s, established.size()) == established &&
         send_bytes(s, "GET / HTTP/1.1\r\nHost: " + at + "\r\n\r\n");
}

// A client that writes while it reads (an HTTP/2 client its window updates
// and pings inside a tunnel, a WebSocket client its pings) gets every byte of
// an answer whose target has ended, through a tunnel and through a plain
// request alike: the proxy neither cuts it off nor resets the connection
// while the client has not taken it all.
TEST(EgressProxy, AClientThatWritesWhileItReadsGetsTheWholeAnswer) {
  std::string body(4 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : body) c = static_cast<char>(random());
  const QuickTarget target("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body);
  AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {target.at()}, true}, {}});
  const Proxy proxy(Egress{policy, std::nullopt});
  for (const bool tunnel : {true, false}) {
    const web::net::Socket s = connect_narrow(proxy.port());
    ASSERT_TRUE(ask_for_page(s, target.at(), tunnel));
    // A byte written behind every piece read, to the end.
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0;) {
      got.append(buf, static_cast<size_t>(n));
      (void)send_bytes(s, "p");
    }
    const size_t head_end = got.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << (tunnel ? "tunnel" : "plain");
    got.erase(0, head_end + 4);
    EXPECT_EQ(got.size(), body.size()) << (tunnel ? "tunnel" : "plain");
    EXPECT_EQ(orvo::util::sha256_hex(got), orvo::util::sha256_hex(body))
        << (tunnel ? "tunnel" : "plain");
  }
}

// An answer without a length ends where the connection does: a target that
// aborts it resets the connection, and the client sees the reset, behind
// every byte the target sent, through a tunnel and through a plain request
// alike; a target that ends it cleanly still ends it cleanly.
TEST(EgressProxy, ATargetsResetReachesTheClientAsAResetBehindAllItSent) {
  std::string body(100'000, '\0');
  std::mt19937 random(11);
  for (char& c : body) c = static_cast<char>(random());
  const std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
  for (const bool aborts : {true, false}) {
    const QuickTarget target(answer, aborts);
    AddressPolicy policy;
    policy.settings->set({host::WebRules{{}, {target.at()}, true}, {}});
    const Proxy proxy(Egress{policy, std::nullopt});
    for (const bool tunnel : {true, false}) {
      const std::string what =
          std::string(aborts ? "reset" : "end") + (tunnel ? " tunnel" : " plain");
      const web::net::Socket s = connect_to(proxy.port());
      web::net::set_receive_timeout(s.fd(), std::chrono::seconds(60));
      ASSERT_TRUE(ask_for_page(s, target.at(), tunnel)) << what;
      std::string got;
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
      const int why = n < 0 ? errno : 0;
      EXPECT_EQ(got.size(), answer.size()) << what;
      EXPECT_TRUE(got == answer) << what;
      EXPECT_EQ(why, aborts ? ECONNRESET : 0) << what << ": " << std::strerror(why);
    }
  }
}

// The other direction: a client that aborts inside a tunnel; the target
// sees a reset, not a clean end of what it was sent.
TEST(EgressProxy, AClientsResetReachesTheTargetAsAReset) {
  const web::net::Socket listener =
      web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
  const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(listener));
  std::atomic<int> target_saw = -1;
  std::atomic<size_t> target_got = 0;
  std::thread serve([&] {
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const web::net::Socket s(fd);
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) target_got += static_cast<size_t>(n);
    target_saw = n < 0 ? errno : 0;
  });
  AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {at}, true}, {}});
  const Proxy proxy(Egress{policy, std::nullopt});
  {
    const web::net::Socket s = connect_to(proxy.port());
    const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
    ASSERT_TRUE(send_bytes(s, "CONNECT " + at + " HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(read_some(s, established.size()), established);
    ASSERT_TRUE(send_bytes(s, std::string(100000, 'u')));
    while (target_got < 100000) ::poll(nullptr, 0, 10);
    const linger abort{1, 0};
    ::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  serve.join();
  EXPECT_EQ(target_saw.load(), ECONNRESET) << std::strerror(target_saw.load());
}

// Whether the peer of a TCP socket has shut its receive window: its buffer
// is full and it reads nothing for now.
bool peer_window_shut(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_snd_wnd == 0;
}

// Sends copies of `c` until the peer has shut its window and the socket's
// own buffer is full: everything on the way to the peer is full.
void send_until_full(int fd, char c) {
  const std::string chunk(65536, c);
  while (true) {
    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    if (peer_window_shut(fd)) return;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
}

// A target that resets the connection while the client still uploads (an
// upload the target never reads): the reset may reach the proxy through
// its send to the target rather than its read, and the client still sees a
// reset behind the part of the answer that reached it, not an end, through
// a tunnel and through a plain request alike.
TEST(EgressProxy, ATargetsResetMetByAnUploadReachesTheClientAsAReset) {
  const auto listener = web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
  const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(listener));
  AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {at}, true}, {}});
  const Proxy proxy(Egress{policy, std::nullopt});
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  for (const bool tunnel : {true, false}) {
    const std::string what = tunnel ? "tunnel" : "plain";
    std::mutex mu;
    std::condition_variable changed;
    bool answer_full = false, reset_now = false;
    std::thread target([&] {
      web::net::Socket s(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
      std::string in;
      char buf[4096];
      for (ssize_t n; in.find("\r\n\r\n") == std::string::npos &&
                      (n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0;)
        in.append(buf, static_cast<size_t>(n));
      // The answer fills the way to the client, which reads nothing yet;
      // the upload is never read.
      (void)send_bytes(s, head);
      send_until_full(s.fd(), 'a');
      std::unique_lock lock(mu);
      answer_full = true;
      changed.notify_all();
      changed.wait(lock, [&] { return reset_now; });
      const linger abort{1, 0};
      ::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    });
    const web::net::Socket c = connect_to(proxy.port());
    std::string request =
        "PUT / HTTP/1.1\r\nHost: " + at + "\r\nContent-Length: 1000000000\r\n\r\n";
    if (tunnel) {
      ASSERT_TRUE(send_bytes(c, "CONNECT " + at + " HTTP/1.1\r\n\r\n")) << what;
      ASSERT_EQ(read_some(c, established.size()), established) << what;
    } else {
      request.replace(0, 5, "PUT http://" + at + "/");
    }
    ASSERT_TRUE(send_bytes(c, request)) << what;
    {
      std::unique_lock lock(mu);
      changed.wait(lock, [&] { return answer_full; });
    }
    // The upload fills the way to the target, which reads none of it.
    send_until_full(c.fd(), 'u');
    {
      std::lock_guard lock(mu);
      reset_now = true;
      changed.notify_all();
    }
    target.join();
    // Once the proxy has met the reset it drops what the client uploads,
    // so more of the upload goes.
    ASSERT_TRUE(web::net::set_send_timeout(c.fd(), std::chrono::seconds(60)));
    const std::string more(1 << 20, 'u');
    ASSERT_TRUE(send_bytes(c, more)) << what;
    web::net::set_receive_timeout(c.fd(), std::chrono::seconds(60));
    std::string got;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(c.fd(), buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    const int why = n < 0 ? errno : 0;
    ASSERT_GE(got.size(), head.size()) << what;
    EXPECT_EQ(got.substr(0, head.size()), head) << what;
    EXPECT_EQ(got.find_first_not_of('a', head.size()), std::string::npos) << what;
    EXPECT_EQ(why, ECONNRESET) << what << ": " << std::strerror(why);
  }
}

// A client that ends its sending side behind its request (a half-close)
// gets what the target answers after reading that end, through a tunnel and
// through a plain request alike: the whole answer and the end of a target
// that ends, the answer and a reset of one that resets. A target that says
// nothing once the client has ended is cut off, and the client sees a reset:
// an answer that may be cut short never ends cleanly.
TEST(EgressProxy, AClientThatHalfClosesGetsWhatTheTargetAnswersAfterIt) {
  enum class Then { ends, resets, stays_silent };
  std::string body(100'000, '\0');
  std::mt19937 random(13);
  for (char& c : body) c = static_cast<char>(random());
  const std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
  const auto listener = web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
  const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(listener));
  AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {at}, true}, {}});
  for (const Then then : {Then::ends, Then::resets, Then::stays_silent}) {
    // A target that answers is given all the time a busy machine may take
    // to do so; a silent one is cut off after the usual moment.
    Egress egress{policy, std::nullopt};
    if (then != Then::stays_silent) egress.quiet_time = std::chrono::minutes(1);
    const Proxy proxy(std::move(egress));
    for (const bool tunnel : {true, false}) {
      const std::string what = std::string(then == Then::ends     ? "ends"
                                           : then == Then::resets ? "resets"
                                                                  : "silent") +
                               (tunnel ? " tunnel" : " plain");
      std::atomic<bool> client_done = false;
      std::thread target([&] {
        const web::net::Socket s(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        char buf[4096];
        while (::recv(s.fd(), buf, sizeof buf, 0) > 0) {
        }
        if (then == Then::stays_silent) {
          while (!client_done) ::poll(nullptr, 0, 10);
          return;
        }
        if (!send_bytes(s, answer)) return;
        if (then == Then::resets) {
          while (web::net::untaken_bytes(s.fd()).value_or(0) > 0 && !client_done)
            ::poll(nullptr, 0, 10);
          const linger abort{1, 0};
          ::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
      });
      const web::net::Socket c = connect_to(proxy.port());
      web::net::set_receive_timeout(c.fd(), std::chrono::seconds(60));
      ASSERT_TRUE(ask_for_page(c, at, tunnel)) << what;
      ::shutdown(c.fd(), SHUT_WR);
      std::string got;
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(c.fd(), buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
      const int why = n < 0 ? errno : 0;
      client_done = true;
      target.join();
      EXPECT_TRUE(got == (then == Then::stays_silent ? "" : answer))
          << what << ": " << got.size() << " bytes";
      EXPECT_EQ(why, then == Then::ends ? 0 : ECONNRESET) << what << ": " << std::strerror(why);
    }
  }
}

// A browser that lets go of its connections frees their places, whatever
// the target says behind the end it is passed: a page's own server that
// answers each end with one byte and then holds its side open keeps none of
// the 64 places once the browser has closed them, through a tunnel and
// through a plain request alike. (A place comes free within moments; the
// bound below stands far above that, and below the minute a silent side is
// given.)
TEST(EgressProxy, APlaceIsFreeOnceTheClientHasGoneThoughTheTargetAnswersItsEnd) {
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  for (const bool tunnel : {true, false}) {
    const std::string what = tunnel ? "tunnel" : "plain";
    const web::net::Socket listener =
        web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
    const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(listener));
    AddressPolicy policy;
    policy.settings->set({host::WebRules{{}, {at}, true}, {}});
    const std::string probe = "CONNECT " + at + " HTTP/1.1\r\nHost: " + at + "\r\n\r\n";
    const Proxy proxy(Egress{policy, std::nullopt});
    std::vector<web::net::Socket> clients, targets;
    for (int i = 0; i < 64; ++i) {
      clients.push_back(connect_to(proxy.port()));
      ASSERT_TRUE(ask_for_page(clients.back(), at, tunnel)) << what;
      const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(fd, 0) << what;
      targets.emplace_back(fd);
    }
    EXPECT_EQ(proxy.exchange(probe), "") << what << ": a place was free";
    // The browser closes every connection, having read all it was sent.
    clients.clear();
    // Each target reads its request to the end it is passed, answers with
    // one byte and stays.
    for (const auto& t : targets) {
      web::net::set_receive_timeout(t.fd(), std::chrono::seconds(60));
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(t.fd(), buf, sizeof buf, 0)) > 0) {
      }
      EXPECT_EQ(n, 0) << what;
      (void)send_bytes(t, "x");
    }
    EXPECT_EQ(answer_once_served(proxy, probe, established, std::chrono::seconds(20)), established)
        << what << ": the places of clients that have gone are still held";
  }
}

// A target that answers as soon as the head of a request is in and ends its
// side, then takes the rest of the body (a server answering an upload
// early): the body the client goes on sending reaches it whole, through a
// tunnel and through a plain request alike, until the client ends.
TEST(EgressProxy, AnUploadGoesOnToATargetThatAnsweredEarly) {
  const auto listener = web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
  const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(listener));
  AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {at}, true}, {}});
  const Proxy proxy(Egress{policy, std::nullopt});
  const std::string body(8 << 20, 'b');
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  const std::string established = "HTTP/1.1 200 Connection Established\r\n\r\n";
  for (const bool tunnel : {true, false}) {
    // What the target was sent, from the start of the request's head.
    std::string up;
    std::thread target([&] {
      const web::net::Socket s(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
      char buf[65536];
      for (ssize_t n; up.find("\r\n\r\n") == std::string::npos &&
                      (n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0;)
        up.append(buf, static_cast<size_t>(n));
      (void)send_bytes(s, answer);
      ::shutdown(s.fd(), SHUT_WR);
      for (ssize_t n; (n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0;)
        up.append(buf, static_cast<size_t>(n));
    });
    const web::net::Socket c = connect_narrow(proxy.port());
    std::string head = "PUT / HTTP/1.1\r\nHost: " + at +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (tunnel) {
      ASSERT_TRUE(send_bytes(c, "CONNECT " + at + " HTTP/1.1\r\n\r\n"));
      ASSERT_EQ(read_some(c, established.size()), established);
    } else {
      head.replace(0, 5, "PUT http://" + at + "/");
    }
    std::thread client([&] {
      (void)send_bytes(c, head + body);
      ::shutdown(c.fd(), SHUT_WR);
    });
    std::string down;
    char buf[4096];
    for (ssize_t n; (n = ::recv(c.fd(), buf, sizeof buf, 0)) > 0;)
      down.append(buf, static_cast<size_t>(n));
    client.join();
    target.join();
    EXPECT_EQ(down, answer) << (tunnel ? "tunnel" : "plain");
    const size_t head_end = up.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << (tunnel ? "tunnel" : "plain");
    EXPECT_EQ(up.size() - head_end - 4, body.size()) << (tunnel ? "tunnel" : "plain");
    EXPECT_TRUE(up.substr(head_end + 4) == body) << (tunnel ? "tunnel" : "plain");
  }
}

TEST(EgressProxy, AHeadNotWholeInTimeIsClosedUnansweredHoweverItTrickles) {
  Egress egress = rules_form({"a.test"});
  egress.head_time = std::chrono::milliseconds(100);
  const Proxy proxy(std::move(egress));
  const web::net::Socket s = connect_to(proxy.port());
  ASSERT_TRUE(send_bytes(s, "GET http://b.test/ HTTP/1.1\r\nX-Drip: "));
  // A byte every 20 ms, each well within any wait for one read and far
  // from any bound of a line; the count only ends a proxy that never closes.
  bool closed = false;
  for (int i = 0; i < 3000 && !closed; ++i) {
    closed = closed_by_proxy(s) || !send_bytes(s, "a");
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(closed);
  (void)send_bytes(s, "\r\n\r\n");
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::recv(s.fd(), buf, sizeof buf, 0)) > 0;)
    out.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(out, "");
}

// A head that a reader further on could take another way than the proxy
// does is refused before anything is sent on: the next proxy may end the
// head at a carriage return, unfold a line or trim a name the proxy read
// otherwise, and then take what follows for a request of its own.
TEST(EgressProxy, HeadsThatReadTwoWaysAreRefused) {
  RawServer site{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "saw " + r.request_line())};
  }};
  const std::string at = "127.0.0.1:" + std::to_string(site.port());
  AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {at}, true}, {}});
  const Proxy proxy(Egress{policy, std::nullopt});
  const std::string get = "GET http://" + at + "/ HTTP/1.1";
  const std::string smuggled = "GET http://127.0.0.1:9/SMUGGLED HTTP/1.1\r\nHost: 127.0.0.1:9\r\n";
  const std::string nul(1, '\0');
  const std::string refused[] = {
      // Carriage returns that end no line.
      get + "\r\nHost: " + at + "\r\n\r\r\n" + smuggled + "\r\n",
      get + "\r\r\nHost: " + at + "\r\n\r\n",
      "GET http://" + at + "/\rX HTTP/1.1\r\n\r\n",
      get + "\r\nX-A: a\rContent-Length: 5\r\n\r\n",
      get + "\r\nX-A: a\r\r\n\r\n",
      // NULs.
      get + nul + "\r\n\r\n",
      get + "\r\nX-A: a" + nul + "b\r\n\r\n",
      get + "\r\nX" + nul + "A: 1\r\n\r\n",
      // Folded lines, and a blank before the first header.
      get + "\r\nX-A: a\r\n Content-Length: 71\r\n\r\n" + smuggled,
      get + "\r\nX-A: a\r\n\tContent-Length: 5\r\n\r\nhello",
      get + "\nX-A: a\n Content-Length: 5\n\nhello",
      get + "\r\n Host: " + at + "\r\n\r\n",
      // Names that are not a token.
      get + "\r\nContent-Length : 5\r\n\r\nhello",
      get + "\r\nContent-Length\t: 5\r\n\r\nhello",
      get + "\r\nContent\tLength: 5\r\n\r\nhello",
      get +
          "\r\n\xc2\xa0"
          "Content-Length: 5\r\n\r\nhello",
      get + "\r\nContent-Length\xe3\x80\x80: 5\r\n\r\nhello",
      get + "\r\nX-No-Colon\r\n\r\n",
      get + "\r\n: empty name\r\n\r\n",
      get + "\r\nX(A): 1\r\n\r\n",
      get + "\r\nX/A: 1\r\n\r\n",
      get +
          "\r\nX\x7f"
          "A: 1\r\n\r\n",
      get + "\r\nX-\xc3\xa9: 1\r\n\r\n",
      "CONNECT " + at + " HTTP/1.1\r\nHost : " + at + "\r\n\r\n",
  };
  for (const std::string& head : refused)
    EXPECT_EQ(proxy.exchange(head), forbidden("요청 머리의 모양이 분명하지 않다")) << head;
  EXPECT_EQ(site.requests().size(), 0u);

  // What browsers send goes on as the proxy read it, every line ended by
  // "\r\n", so the next reader reads the same.
  const struct {
    std::string request;
    std::string sent_head;
  } passed[] = {
      {"GET http://" + at + "/a HTTP/1.1\nHost: " + at + "\nX-A: 1\n\n",
       "GET /a HTTP/1.1\r\nHost: " + at + "\r\nX-A: 1\r\nConnection: close"},
      {get + "\r\nX-!#$%&'*+.^_`|~09: v\r\nX-Tab:\ta\tb \xc3\xa9 \r\nX-Empty:\r\n\r\n",
       "GET / HTTP/1.1\r\nX-!#$%&'*+.^_`|~09: v\r\nX-Tab:\ta\tb \xc3\xa9 \r\nX-Empty:\r\n"
       "Connection: close"},
  };
  for (size_t i = 0; i < std::size(passed); ++i) {
    const std::string answer = proxy.exchange(passed[i].request, false);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 X\r\n")) << passed[i].request << answer;
    ASSERT_EQ(site.requests().size(), i + 1) << passed[i].request;
    EXPECT_EQ(site.requests()[i].head, passed[i].sent_head);
  }
}

// Relaying needs a target that is not this computer: an upstream proxy on
// loopback stands in for the network.
class ThroughUpstream : public ::testing::Test {
 protected:
  testing_support::Tinyproxy upstream_;
  RawServer server_{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "saw " + r.request_line())};
  }};
  std::string site_ = "127.0.0.1:" + std::to_string(server_.port());
  Proxy proxy_{rules_form({site_}, upstream_.url())};
};

TEST_F(ThroughUpstream, ConnectPassesOnWhatCameBehindTheHead) {
  // What a client sends right behind its CONNECT (a TLS hello, here a
  // request) reaches the target before the relay starts.
  const std::string out = proxy_.exchange("CONNECT " + site_ + " HTTP/1.1\r\nHost: " + site_ +
                                              "\r\n\r\nGET /inside HTTP/1.1\r\nHost: x\r\n\r\n",
                                          false);
  EXPECT_EQ(out, "HTTP/1.1 200 Connection Established\r\n\r\n" +
                     testing_support::raw_http_answer(200, "saw GET /inside HTTP/1.1"));
}

TEST_F(ThroughUpstream, PlainRequestsLoseOnlyTheProxyHeaders) {
  const std::string out =
      proxy_.exchange("POST http://" + site_ + "?q=1 HTTP/1.1\r\nHost: " + site_ +
                          "\r\nproxy-AUTHORIZATION: Basic eDp5\r\n"
                          "X-First: 1\r\nPROXY-Connection: keep-alive\r\n"
                          "Content-Length: 4\r\nX-Last:  two \r\n\r\nbody",
                      false);
  EXPECT_EQ(out, testing_support::raw_http_answer(200, "saw POST /?q=1 HTTP/1.1"));
  ASSERT_EQ(server_.requests().size(), 1u);
  const RawRequest seen = server_.requests()[0];
  EXPECT_EQ(seen.head, "POST /?q=1 HTTP/1.1\r\nHost: " + site_ +
                           "\r\nX-First: 1\r\nContent-Length: 4\r\nX-Last:  two "
                           "\r\nConnection: close");
  EXPECT_EQ(seen.body, "body");
}

TEST_F(ThroughUpstream, APlainRequestIsTheOnlyOneOnItsConnection) {
  // The relay carries what follows to this one target: a request for
  // another host (or for this one in absolute form) must not come after it.
  const std::string request_line = "GET http://" + site_ + "/ HTTP/1.1\r\nHost: " + site_;
  const struct {
    std::string headers;
    std::string sent_on;
  } cases[] = {
      {"\r\nConnection: keep-alive\r\nKeep-Alive: timeout=5", "\r\nConnection: close"},
      {"\r\nconnection: Keep-Alive, TE\r\nTE: trailers", "\r\nTE: trailers\r\nConnection: close"},
      // An upgrade stays with its target: nothing is changed.
      {"\r\nConnection: keep-alive, Upgrade\r\nUpgrade: websocket",
       "\r\nConnection: keep-alive, Upgrade\r\nUpgrade: websocket"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    proxy_.exchange(request_line + cases[i].headers + "\r\n\r\n", false);
    ASSERT_EQ(server_.requests().size(), i + 1) << cases[i].headers;
    EXPECT_EQ(server_.requests()[i].head, "GET / HTTP/1.1\r\nHost: " + site_ + cases[i].sent_on);
  }
}

// The browser's guard: the fetch's own address policy over rules that each
// connection reads afresh.
TEST(AddressForm, ListedHostsMayBeLoopbackOthersOnlyPublic) {
  RawServer server{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "saw " + r.request_line())};
  }};
  const std::string port = std::to_string(server.port());
  web::net::ScriptedResolver dns;
  dns.add("site.test", {"127.0.0.1"});
  dns.add("other.test", {"127.0.0.1"});
  dns.add("127.0.0.1", {"127.0.0.1"});
  dns.add("intra.test", {"10.1.2.3"});
  const AddressPolicy policy;
  policy.settings->set({host::WebRules{{}, {"site.test:" + port}, true}, {}});
  const Proxy proxy(Egress{policy, std::nullopt, &dns});
  const std::string local =
      "사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다";

  EXPECT_EQ(proxy.exchange("GET http://site.test:" + port + "/a?q=1 HTTP/1.1\r\n\r\n", false),
            testing_support::raw_http_answer(200, "saw GET /a?q=1 HTTP/1.1"));
  const struct {
    std::string request;
    std::string reason;
  } refused[] = {
      {"GET http://other.test:" + port + "/ HTTP/1.1", "other.test 는 " + local},
      {"CONNECT 127.0.0.1:" + port + " HTTP/1.1", "127.0.0.1 는 " + local},
      {"CONNECT site.test:1 HTTP/1.1", "site.test 는 " + local},
      {"GET http://intra.test/ HTTP/1.1", "intra.test 는 " + local},
      {"GET http://nowhere.test/ HTTP/1.1", "nowhere.test 를 찾지 못했다(DNS)"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(proxy.exchange(c.request + "\r\n\r\n"), forbidden(c.reason)) << c.request;

  // New rules hold from the next connection on.
  policy.settings->set({host::WebRules{{}, {"127.0.0.1:" + port}, true}, {}});
  EXPECT_EQ(proxy.exchange("GET http://site.test:" + port + "/ HTTP/1.1\r\n\r\n"),
            forbidden("site.test 는 " + local));
  EXPECT_EQ(proxy.exchange("GET http://127.0.0.1:" + port + "/b HTTP/1.1\r\n\r\n", false),
            testing_support::raw_http_answer(200, "saw GET /b HTTP/1.1"));
  ASSERT_EQ(server.requests().size(), 2u);
}

// The guard's way on: the fetch's proxy for the scheme, NO_PROXY direct,
// and a proxied name that resolves here to a refused address refused before
// the proxy hears of it.
class AddressFormWithProxies : public ::testing::Test {
 protected:
  AddressFormWithProxies() {
    dns_.add("127.0.0.1", {"127.0.0.1"});
    dns_.add("site.test", {"127.0.0.1"});
    dns_.add("loop.test", {"127.0.0.1"});
    dns_.add("lan.test", {"192.168.4.4"});
    dns_.add("pub.test", {"93.184.215.14"});
  }
  // What the upstream proxy was asked, one request line each.
  std::string proxy_saw() const {
    std::string out;
    for (const RawRequest& r : upstream_.requests()) out += r.request_line() + "\n";
    return out;
  }
  std::string site_saw() const {
    std::string out;
    for (const RawRequest& r : site_.requests()) out += r.request_line() + "\n";
    return out;
  }

  RawServer upstream_{[](const RawRequest& r) {
    if (r.request_line().starts_with("CONNECT "))
      return RawAnswer{"HTTP/1.1 200 Connection established\r\n\r\n"};
    return RawAnswer{testing_support::raw_http_answer(200, "proxy saw " + r.request_line())};
  }};
  RawServer site_{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "site saw " + r.request_line())};
  }};
  std::string site_port_ = std::to_string(site_.port());
  web::net::ScriptedResolver dns_;
  AddressPolicy policy_;
  Proxy proxy_{Egress{policy_, std::nullopt, &dns_}};
};

TEST_F(AddressFormWithProxies, EachRequestGoesTheWayTheFetchWouldSendIt) {
  const std::string local =
      " 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 연다";
  const std::string tunnel = "HTTP/1.1 200 Connection Established\r\n\r\n";
  const auto through = [](const std::string& line) {
    return testing_support::raw_http_answer(200, "proxy saw " + line);
  };
  const auto direct = [](const std::string& line) {
    return testing_support::raw_http_answer(200, "site saw " + line);
  };
  const web::http::ProxyChoice both{upstream_.url(), upstream_.url(), {"site.test"}};
  const web::http::ProxyChoice https_only{upstream_.url(), std::nullopt, {}};
  const struct {
    const web::http::ProxyChoice& proxies;
    std::string request;
    std::string answer;
    std::string proxy_saw;  // "": nothing
    std::string site_saw;
  } cases[] = {
      // The proxy takes plain http in absolute form (the URL as checked)
      // and the rest as a tunnel; a name unknown here is the proxy's to find.
      {both, "GET http://pub.test/a?q=1#f HTTP/1.1", through("GET http://pub.test/a?q=1 HTTP/1.1"),
       "GET http://pub.test/a?q=1 HTTP/1.1", ""},
      {both, "GET http://Unknown.TEST.:8080 HTTP/1.1",
       through("GET http://unknown.test:8080/ HTTP/1.1"), "GET http://unknown.test:8080/ HTTP/1.1",
       ""},
      {both, "GET http://[2606:4700::1111]:81/ HTTP/1.1",
       through("GET http://[2606:4700::1111]:81/ HTTP/1.1"),
       "GET http://[2606:4700::1111]:81/ HTTP/1.1", ""},
      {both, "CONNECT pub.test:443 HTTP/1.1", tunnel, "CONNECT pub.test:443 HTTP/1.1", ""},
      {both, "CONNECT unknown.test:443 HTTP/1.1", tunnel, "CONNECT unknown.test:443 HTTP/1.1", ""},
      // NO_PROXY names the listed site: straight to it.
      {both, "GET http://site.test:" + site_port_ + "/x HTTP/1.1", direct("GET /x HTTP/1.1"), "",
       "GET /x HTTP/1.1"},
      // Only https has a proxy: plain http goes direct, a tunnel through it.
      {https_only, "GET http://site.test:" + site_port_ + "/y HTTP/1.1", direct("GET /y HTTP/1.1"),
       "", "GET /y HTTP/1.1"},
      {https_only, "CONNECT site.test:" + site_port_ + " HTTP/1.1", tunnel,
       "CONNECT site.test:" + site_port_ + " HTTP/1.1", ""},
      // Names that resolve here to this computer or the intranet, and
      // addresses of them, reach neither the proxy nor anything else.
      {both, "GET http://loop.test:" + site_port_ + "/ HTTP/1.1", forbidden("loop.test" + local),
       "", ""},
      {both, "CONNECT loop.test:" + site_port_ + " HTTP/1.1", forbidden("loop.test" + local), "",
       ""},
      {both, "CONNECT lan.test:443 HTTP/1.1", forbidden("lan.test" + local), "", ""},
      {https_only, "CONNECT 127.0.0.1:" + site_port_ + " HTTP/1.1", forbidden("127.0.0.1" + local),
       "", ""},
      {both, "GET http://localhost:" + site_port_ + "/ HTTP/1.1", forbidden("localhost" + local),
       "", ""},
      // Hidden forms: the host behind credentials is the one checked and the
      // one the proxy is sent; a mapped or bracketed loopback is still one.
      {both, "GET http://pub.test@loop.test:" + site_port_ + "/ HTTP/1.1",
       forbidden("loop.test" + local), "", ""},
      {both, "GET http://loop.test@pub.test/p HTTP/1.1", through("GET http://pub.test/p HTTP/1.1"),
       "GET http://pub.test/p HTTP/1.1", ""},
      {both, "CONNECT [::ffff:127.0.0.1]:" + site_port_ + " HTTP/1.1",
       forbidden("::ffff:127.0.0.1" + local), "", ""},
      {both, "GET http://[::1]:" + site_port_ + "/ HTTP/1.1", forbidden("::1" + local), "", ""},
      {both, "CONNECT LOOP.test.:" + site_port_ + " HTTP/1.1", forbidden("loop.test" + local), "",
       ""},
  };
  for (const auto& c : cases) {
    policy_.settings->set({host::WebRules{{}, {"site.test:" + site_port_}, true}, c.proxies});
    const size_t proxy_before = upstream_.requests().size();
    const size_t site_before = site_.requests().size();
    EXPECT_EQ(proxy_.exchange(c.request + "\r\nHost: x\r\n\r\n", false), c.answer) << c.request;
    const auto line_after = [](const std::vector<RawRequest>& seen, size_t before) {
      return seen.size() > before ? seen[before].request_line() : "";
    };
    EXPECT_EQ(line_after(upstream_.requests(), proxy_before), c.proxy_saw) << c.request;
    EXPECT_EQ(line_after(site_.requests(), site_before), c.site_saw) << c.request;
    EXPECT_LE(upstream_.requests().size(), proxy_before + 1) << c.request;
  }
}

// To a proxy goes one request, with its body and nothing after it: a proxy
// that would read on (here one that answers each request and reads the
// next) never hears of a request written behind it, whatever the first
// asks for.
TEST_F(AddressFormWithProxies, AProxyIsSentOneRequestAndNothingBehindIt) {
  RawServer lenient{[](const RawRequest& r) {
    return RawAnswer{testing_support::raw_http_answer(200, "proxy saw " + r.request_line()),
                     RawAnswer::Act::Keep};
  }};
  policy_.settings->set({host::WebRules{}, {lenient.url(), lenient.url(), {}}});
  const std::string behind = "GET http://10.0.0.9/admin HTTP/1.1\r\nHost: 10.0.0.9\r\n\r\n";
  const struct {
    std::string request;
    std::string sent_head;  // as the proxy got it
    std::string sent_body;
  } cases[] = {
      {"GET http://pub.test/ws HTTP/1.1\r\nHost: pub.test\r\nConnection: Upgrade\r\n"
       "Upgrade: websocket\r\n\r\n",
       "GET http://pub.test/ws HTTP/1.1\r\nHost: pub.test\r\nConnection: close", ""},
      {"GET http://pub.test/a HTTP/1.1\r\nConnection: keep-alive\r\n\r\n",
       "GET http://pub.test/a HTTP/1.1\r\nConnection: close", ""},
      {"POST http://pub.test/p HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody",
       "POST http://pub.test/p HTTP/1.1\r\nContent-Length: 4\r\nConnection: close", "body"},
      // The chunks reach it (it reads them as a request of their own), what
      // follows them does not.
      {"POST http://pub.test/c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\nbody\r\n0\r\n\r\n",
       "POST http://pub.test/c HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close", ""},
  };
  size_t connections = 0;
  for (const auto& c : cases) {
    const size_t before = lenient.requests().size();
    {
      const web::net::Socket s = connect_to(proxy_.port());
      ASSERT_TRUE(send_bytes(s, c.request + behind));
      const std::string answer = read_answer(s);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 X\r\n")) << answer;
    }
    // The client gone, the proxy ends its connection: all it was sent is read.
    ASSERT_TRUE(lenient.wait_closed(++connections, std::chrono::minutes(1))) << c.request;
    const std::vector<RawRequest> seen = lenient.requests();
    ASSERT_GT(seen.size(), before) << c.request;
    EXPECT_EQ(seen[before].head, c.sent_head);
    EXPECT_EQ(seen[before].body, c.sent_body);
    for (size_t i = before; i < seen.size(); ++i)
      EXPECT_EQ(seen[i].head.find("10.0.0.9"), std::string::npos) << seen[i].head;
  }
  // A body two readers could end in two places is not sent at all.
  const size_t before = lenient.requests().size();
  EXPECT_EQ(proxy_.exchange("POST http://pub.test/x HTTP/1.1\r\nContent-Length: 5\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                            behind),
            forbidden("요청 본문의 길이가 분명하지 않다"));
  EXPECT_EQ(lenient.requests().size(), before);
}

// A proxy variable that leads back to the guard itself is refused: followed,
// every request would come back to it as a new one, without end.
TEST_F(AddressFormWithProxies, AProxyThatIsItselfIsNotFollowed) {
  const std::string own = std::to_string(proxy_.port());
  dns_.add("localhost", {"127.0.0.1"});
  dns_.add("::ffff:127.0.0.1", {"::ffff:127.0.0.1"});
  dns_.add("0.0.0.0", {"0.0.0.0"});
  const std::string itself =
      "프록시 127.0.0.1:" + own + " 는 이 프록시 자신이라 거쳐 보내지 않는다";
  const std::string plain = "GET http://pub.test/ HTTP/1.1";
  const std::string tunnel = "CONNECT pub.test:443 HTTP/1.1";
  const struct {
    std::string proxy;
    const std::string& request;
    std::string refusal;
  } cases[] = {
      {"127.0.0.1:" + own, plain, itself},
      {"127.0.0.1:" + own, tunnel, itself},
      {"http://127.0.0.1:" + own + "/", plain, itself},
      {"localhost:" + own, plain, itself},
      {"localhost:" + own, tunnel, itself},
      {"[::ffff:127.0.0.1]:" + own, plain, itself},
      {"[::ffff:127.0.0.1]:" + own, tunnel, itself},
      // The system reaches this computer at the unspecified address.
      {"0.0.0.0:" + own, plain,
       "0.0.0.0 는 사내망·이 컴퓨터 주소라 열지 않는다. 관리자가 정책 web.hosts 에 적은 주소만 "
       "연다"},
      {"0.0.0.0:" + own, tunnel, "는 이 프록시 자신이라 거쳐 보내지 않는다"},
  };
  for (const auto& c : cases) {
    policy_.settings->set({host::WebRules{}, {c.proxy, c.proxy, {}}});
    const std::string answer = proxy_.exchange(c.request + "\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 Forbidden\r\n")) << c.proxy << " " << answer;
    EXPECT_TRUE(answer.ends_with(c.refusal + "\n")) << c.proxy << " " << answer;
  }
}

TEST(CheckBlockList, PathFormReadsItsFilesForEveryConnection) {
  const testing_support::TempDir dir;
  const std::string hosts = dir.write("hosts", " docker.test \n\nsite.test\n");
  web::net::ScriptedResolver dns;
  dns.add("docker.test", {"203.0.113.9", "172.17.0.1"});
  dns.add("site.test", {"192.168.5.5"});
  dns.add("new.test", {"172.18.0.2"});
  const auto attempt = [&](const std::string& block_file, const std::string& host) {
    const Egress egress{PolicyFiles{hosts, block_file}, std::nullopt, &dns};
    auto s = check_block_list(egress, host, 80);
    return s ? std::string("connected") : s.error().message();
  };
  const std::string unreadable = "서버 주소 차단 목록을 읽지 못해 모두 막는다";
  EXPECT_EQ(attempt(dir.file("missing"), "site.test"), unreadable);
  EXPECT_EQ(attempt(dir.write("comments", "# none yet\n"), "site.test"), unreadable);
  EXPECT_EQ(attempt(dir.write("bad", "172.17.0.0/16\ndocker0\n"), "site.test"), unreadable);

  const std::string block = dir.write("block", "172.16.0.0/12\n");
  EXPECT_EQ(attempt(block, "docker.test"),
            "docker.test 는 서버 자신의 주소(도커 호스트·도커 네트워크)라 열지 않는다");
  EXPECT_EQ(attempt(block, "new.test"), "new.test:80 는 허용한 주소가 아니다");
  dir.write("hosts", "new.test\n");
  EXPECT_EQ(attempt(block, "new.test"),
            "new.test 는 서버 자신의 주소(도커 호스트·도커 네트워크)라 열지 않는다");
  EXPECT_EQ(attempt(block, "site.test"), "site.test:80 는 허용한 주소가 아니다");
}

TEST(Serve, ErrorOnlyWhenItCannotListen) {
  const auto taken = web::net::listen_tcp({*IpAddress::parse("127.0.0.1"), 0}).value();
  const std::string at = "127.0.0.1:" + std::to_string(web::net::local_port(taken));
  const auto busy = serve(at, host::WebRules{});
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().message().starts_with("프록시가 " + at + " 에서 기다리지 못했다: "))
      << busy.error().message();
  EXPECT_EQ(serve("1.2.3.4.5:80", host::WebRules{}).error().message(),
            "프록시가 기다릴 주소 모양이 이상하다: 1.2.3.4.5:80");
}

}  // namespace
}  // namespace browser::proxy
