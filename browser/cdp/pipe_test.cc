#include "browser/cdp/pipe.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "os/program.h"

namespace browser::cdp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The connection and the browser's ends of its two pipes.
struct Pair {
  PipeConn conn;
  fdio::Fd browser_reads;
  fdio::Fd browser_writes;
};

Pair make_pair() {
  fdio::Pipe to, from;
  EXPECT_TRUE(to.open() && from.open());
  return Pair{PipeConn(std::move(to.write), std::move(from.read)), std::move(to.read),
              std::move(from.write)};
}

std::string outcome(const Result<std::string>& r) {
  return r ? "ok: " + *r : r.error().render();
}

Deadline in(Clock::duration d) {
  return Clock::now() + d;
}

TEST(PipeConn, MessagesEndAtTheirNulHoweverTheBytesArrive) {
  const struct {
    std::vector<std::string> writes;
    std::vector<std::string> messages;
  } cases[] = {
      {{std::string("{\"id\":1}\0", 9)}, {"{\"id\":1}"}},
      // Two in one write, and one split over three.
      {{std::string("{\"a\":1}\0{\"b\":2}\0{\"c\"", 20), ":3", std::string("}\0", 2)},
       {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}},
      {{std::string("\0\0", 2)}, {"", ""}},
      {{std::string("{\"t\":\"가\xEB", 10), std::string("\x82\x98\"}\0", 5)}, {"{\"t\":\"가나\"}"}},
  };
  for (const auto& c : cases) {
    Pair p = make_pair();
    for (const std::string& w : c.writes) ASSERT_EQ(fdio::write_all(p.browser_writes.get(), w), 0);
    for (const std::string& m : c.messages)
      EXPECT_EQ(outcome(read_message(p.conn, in(5s))), "ok: " + m) << c.writes.front();
    EXPECT_EQ(outcome(read_message(p.conn, in(10ms))),
              "브라우저와 주고받지 못했다: Connection timed out");
  }
}

TEST(PipeConn, SentMessagesEndWithANul) {
  Pair p = make_pair();
  ASSERT_TRUE(send_message(p.conn, R"({"id":1,"method":"Browser.close"})", in(5s)));
  ASSERT_TRUE(send_message(p.conn, "", in(5s)));
  char buf[64] = {};
  const ssize_t n = read(p.browser_reads.get(), buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))),
            std::string("{\"id\":1,\"method\":\"Browser.close\"}\0\0", 35));
}

TEST(PipeConn, AMessageOfSixtyFourMebibytesIsReadOneMoreIsRefusedBeforeItsEnd) {
  for (const uint64_t size : {kMaxMessageBytes, kMaxMessageBytes + 1}) {
    Pair p = make_pair();
    const bool within = size == kMaxMessageBytes;
    // The longer one never gets its NUL: it is refused on its size alone.
    std::jthread browser([&, fd = p.browser_writes.get()] {
      std::string text(size, 'x');
      if (within) text += '\0';
      for (std::string_view rest = text; !rest.empty();) {
        const ssize_t n = orvo::os::write_quietly(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
    });
    const auto message = read_message(p.conn, in(60s));
    if (within) {
      EXPECT_EQ(message ? message->size() : 0, kMaxMessageBytes);
    } else {
      EXPECT_EQ(outcome(message), "브라우저 응답이 너무 크다");
      // The writer may be blocked on a full pipe: let it go.
      p = Pair{};
    }
  }
}

TEST(PipeConn, AFailureLeavesTheConnectionBroken) {
  const struct {
    std::string bytes;  // what the browser writes, then it goes away
    std::string first;
  } cases[] = {
      {std::string("{\"x\":\"\xFF\"}\0{\"id\":1}\0", 18), "브라우저 응답이 UTF-8 이 아니다"},
      {"{\"id\":1", "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"},
      {"", "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"},
  };
  for (const auto& c : cases) {
    Pair p = make_pair();
    ASSERT_EQ(fdio::write_all(p.browser_writes.get(), c.bytes), 0);
    p.browser_writes.reset();
    EXPECT_TRUE(p.conn.browser_gone());
    EXPECT_EQ(outcome(read_message(p.conn, in(5s))), c.first);
    EXPECT_TRUE(p.conn.broken());
    // What follows is not read: the failure comes again, and nothing is sent.
    EXPECT_EQ(outcome(read_message(p.conn, in(5s))), c.first);
    const auto sent = send_message(p.conn, "{}", in(5s));
    EXPECT_EQ(sent ? "sent" : sent.error().render(), c.first);
    pollfd nothing{p.browser_reads.get(), POLLIN, 0};
    EXPECT_EQ(poll(&nothing, 1, 0), 0);
  }
}

TEST(PipeConn, ABrowserThatDoesNotReadOrHasGoneFailsTheSend) {
  {
    // The pipe fills and nobody empties it: the send gives up at its deadline.
    Pair p = make_pair();
    const std::string big(4 << 20, 'x');
    const auto start = Clock::now();
    const auto sent = send_message(p.conn, big, in(300ms));
    EXPECT_EQ(sent ? "sent" : sent.error().render(),
              "브라우저와 주고받지 못했다: Connection timed out");
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_TRUE(p.conn.timed_out());
  }
  {
    // No broken-pipe signal ends the process.
    Pair p = make_pair();
    p.browser_reads.reset();
    const auto sent = send_message(p.conn, "{}", in(5s));
    EXPECT_EQ(sent ? "sent" : sent.error().render(), "브라우저와 주고받지 못했다: Broken pipe");
    EXPECT_FALSE(p.conn.timed_out());
  }
}

}  // namespace
}  // namespace browser::cdp
