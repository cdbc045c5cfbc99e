/*
 * Checks PipeConn over real pipes, with the test playing the browser on the far ends. Most tests
 * write raw bytes, call read_message and compare the one-line form that outcome() gives. Between
 * them they cover how messages are split, the size limit, dropped messages, deadlines and broken
 * connections. A thread plays the browser where a message is larger than the pipe can hold, since
 * writer and reader must then run together.
 */
#include "browser/cdp/pipe.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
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
  // Resetting this end makes a later send fail with a broken pipe.
  fdio::Fd browser_reads;
  // Resetting this end gives the connection an end of stream once the bytes already written are
  // read.
  fdio::Fd browser_writes;
};

// Each pipe is split crosswise: the connection gets the write end of one and the read end of the
// other.
Pair make_pair() {
  fdio::Pipe to, from;
  EXPECT_TRUE(to.open() && from.open());
  return Pair{PipeConn(std::move(to.write), std::move(from.read)), std::move(to.read),
              std::move(from.write)};
}

// Puts a result on one line for comparing. A dropped message's text goes at the end, so a note
// that wrongly kept some text would not match.
std::string outcome(const Result<Message>& r) {
  if (!r) return r.error().render();
  if (!r->dropped) return "ok: " + r->text;
  return "dropped: " + r->dropped->render() +
         (r->id ? " id=" + std::to_string(*r->id) : std::string(" no id")) + r->text;
}

// Writes all of `bytes`, waiting while the pipe is full; false once the
// reader has gone.
bool write_through(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again. PipeConn sets
  // O_NONBLOCK on its own ends alone, and the two ends of a pipe have separate flags.
  while (!bytes.empty()) {
    const ssize_t n = orvo::os::write_quietly(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Deadlines are points in time, so every call under test needs a fresh one.
Deadline in(Clock::duration d) {
  return Clock::now() + d;
}

TEST(PipeConn, MessagesEndAtTheirNulHoweverTheBytesArrive) {
  const struct {
    // The explicit lengths in the table keep the NULs, at which a plain literal would end. The
    // last case splits a three-byte character after its first byte, so UTF-8 must be checked on
    // the whole message.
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
    // A further read has to time out, which shows that no extra message was made from the bytes.
    EXPECT_EQ(outcome(read_message(p.conn, in(10ms))),
              "브라우저와 주고받지 못했다: Connection timed out");
  }
}

TEST(PipeConn, SentMessagesEndWithANul) {
  Pair p = make_pair();
  ASSERT_TRUE(send_message(p.conn, R"({"id":1,"method":"Browser.close"})", in(5s)));
  ASSERT_TRUE(send_message(p.conn, "", in(5s)));
  char buf[64] = {};
  // One read sees both messages: 33 bytes and a NUL, then the lone NUL of the empty one, 35 in
  // all.
  const ssize_t n = read(p.browser_reads.get(), buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))),
            std::string("{\"id\":1,\"method\":\"Browser.close\"}\0\0", 35));
}

TEST(PipeConn, AMessageOfSixtyFourMebibytesIsReadOneMoreIsDroppedBeforeItsEnd) {
  const uint64_t limit = uint64_t{64} << 20;
  {
    Pair p = make_pair();
    // Declared after the pair, so the thread is joined before the descriptor it writes to is
    // closed.
    std::jthread browser([&, fd = p.browser_writes.get()] {
      (void)write_through(fd, std::string(limit, 'x') + '\0');
    });
    const auto message = read_message(p.conn, in(60s));
    // Compares sizes, so a mismatch prints two numbers and not 64 MiB of text.
    EXPECT_EQ(message && !message->dropped ? message->text.size() : 0, limit);
  }
  Pair p = make_pair();
  std::atomic<bool> noted = false;
  std::jthread browser([&, fd = p.browser_writes.get()] {
    const std::string head = R"({"id":7,"result":{"value":")";
    // Exactly one byte over the limit and no NUL yet, so the note can only come from the size of
    // what is held.
    if (!write_through(fd, head + std::string(limit + 1 - head.size(), 'x'))) return;
    // The rest of it, and the next message, only once it has been noted.
    noted.wait(false);
    (void)write_through(fd, std::string(3 << 20, 'x') + "\"}}" + '\0' + R"({"id":8})" + '\0');
  });
  EXPECT_EQ(outcome(read_message(p.conn, in(60s))), "dropped: 브라우저 응답이 너무 크다 id=7");
  // Lets the browser thread go on. The check above is an EXPECT, so this is reached even if it
  // fails; otherwise joining the thread would hang.
  noted = true;
  noted.notify_one();
  // The rest is skipped, and the stream goes on after it.
  EXPECT_EQ(outcome(read_message(p.conn, in(60s))), R"(ok: {"id":8})");
  EXPECT_FALSE(p.conn.broken());
}

TEST(PipeConn, ADroppedMessageNamesTheNumberItsHeadGivesAndTheStreamGoesOn) {
  const struct {
    // Each message holds a byte that UTF-8 never uses, 0xFF or 0xC0, so it is dropped whatever its
    // head says.
    std::string message;
    // What outcome() adds after the reason. 18446744073709551615 is the largest uint64_t; one more
    // overflows and gives no id.
    std::string note;
  } cases[] = {
      {"{\"id\":3,\"result\":\"\xFF\"}", " id=3"},
      {"{ \"id\" :\t12 }\xC0", " id=12"},
      {"{\"id\":18446744073709551615,\"x\":\"\xFF\"}", " id=18446744073709551615"},
      // An event, and numbers that no reply carries, name none.
      {"{\"method\":\"Page.x\",\"id\":3,\"p\":\"\xFF\"}", " no id"},
      {"{\"id\":1.5,\"x\":\"\xFF\"}", " no id"},
      {"{\"id\":-1,\"x\":\"\xFF\"}", " no id"},
      {"{\"id\":\"3\",\"x\":\"\xFF\"}", " no id"},
      {"{\"id\":18446744073709551616,\"x\":\"\xFF\"}", " no id"},
      {"\xFF", " no id"},
  };
  for (const auto& c : cases) {
    Pair p = make_pair();
    // The "{}" after each bad message shows that only the bad one is lost.
    ASSERT_EQ(fdio::write_all(p.browser_writes.get(), c.message + '\0' + "{}" + '\0'), 0);
    EXPECT_EQ(outcome(read_message(p.conn, in(5s))),
              "dropped: 브라우저 응답이 UTF-8 이 아니다" + c.note)
        << c.message;
    EXPECT_EQ(outcome(read_message(p.conn, in(5s))), "ok: {}") << c.message;
    EXPECT_FALSE(p.conn.broken());
  }
}

TEST(PipeConn, ADeadlineLeavesTheConnectionAndWhatCameOfAMessage) {
  Pair p = make_pair();
  ASSERT_EQ(fdio::write_all(p.browser_writes.get(), R"({"id":1,"result":)"), 0);
  EXPECT_EQ(outcome(read_message(p.conn, in(10ms))),
            "브라우저와 주고받지 못했다: Connection timed out");
  EXPECT_TRUE(p.conn.timed_out());
  EXPECT_FALSE(p.conn.broken());
  // Only the end of the message is written here; the 17 bytes from before the timeout must still
  // be held for the two to join up.
  ASSERT_EQ(fdio::write_all(p.browser_writes.get(), std::string("true}\0", 6)), 0);
  EXPECT_EQ(outcome(read_message(p.conn, in(5s))), R"(ok: {"id":1,"result":true})");
  EXPECT_FALSE(p.conn.timed_out());
  ASSERT_TRUE(send_message(p.conn, "{}", in(5s)));
}

TEST(PipeConn, AFailureLeavesTheConnectionBroken) {
  const struct {
    std::string bytes;  // what the browser writes, then it goes away
    std::string first;
  } cases[] = {
      {"{\"id\":1", "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"},
      {"", "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다"},
  };
  for (const auto& c : cases) {
    Pair p = make_pair();
    ASSERT_EQ(fdio::write_all(p.browser_writes.get(), c.bytes), 0);
    // The bytes already written stay readable, yet browser_gone() is true from here on.
    p.browser_writes.reset();
    EXPECT_TRUE(p.conn.browser_gone());
    EXPECT_EQ(outcome(read_message(p.conn, in(5s))), c.first);
    EXPECT_TRUE(p.conn.broken());
    // What follows is not read: the failure comes again, and nothing is sent.
    EXPECT_EQ(outcome(read_message(p.conn, in(5s))), c.first);
    const auto sent = send_message(p.conn, "{}", in(5s));
    EXPECT_EQ(sent ? "sent" : sent.error().render(), c.first);
    pollfd nothing{p.browser_reads.get(), POLLIN, 0};
    // Zero means neither bytes nor a hang-up: nothing was sent, and the broken connection still
    // holds its end open.
    EXPECT_EQ(poll(&nothing, 1, 0), 0);
  }
}

TEST(PipeConn, ABrowserThatDoesNotReadOrHasGoneFailsTheSend) {
  {
    // The pipe fills and nobody empties it: the send gives up at its deadline.
    Pair p = make_pair();
    // Far more than the pipe takes, so the first writes succeed and the send then stalls partway.
    const std::string big(4 << 20, 'x');
    const auto start = Clock::now();
    const auto sent = send_message(p.conn, big, in(300ms));
    EXPECT_EQ(sent ? "sent" : sent.error().render(),
              "브라우저와 주고받지 못했다: Connection timed out");
    // A loose bound, so that a slow machine does not fail the test.
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_TRUE(p.conn.timed_out());
    // Half a message went: nothing more can be sent after it.
    EXPECT_TRUE(p.conn.broken());
  }
  {
    // No broken-pipe signal ends the process.
    Pair p = make_pair();
    p.browser_reads.reset();
    const auto sent = send_message(p.conn, "{}", in(5s));
    // EPIPE is not a reason to wait, so the send fails at once and timed_out() stays false.
    EXPECT_EQ(sent ? "sent" : sent.error().render(), "브라우저와 주고받지 못했다: Broken pipe");
    EXPECT_FALSE(p.conn.timed_out());
  }
}

}  // namespace
}  // namespace browser::cdp
