/*
 * Plays the browser over a pair of real pipes and checks what a call sends, returns and leaves
 * behind in the client. Replies are either written before the call, where the pipe holds them, or
 * by a thread that first reads the requests. Because a fresh client numbers from 1, the replies
 * can be written with fixed numbers. Several tests make a second or third call on the same client
 * to show that the connection survives a failed one.
 */
#include "browser/cdp/call.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os/program.h"

namespace browser::cdp {
namespace {

namespace json = remote::json;
using namespace std::chrono_literals;

// A client and the browser's side of its pipes, spoken by the test.
struct Browser {
  CdpClient client;
  fdio::Fd reads;   // the requests the client sent
  fdio::Fd writes;  // what the browser answers

  // The next request, without its NUL; "" when the client has gone.
  std::string request() {
    // Reading one byte at a time stops exactly at the NUL, so a following request stays in the
    // pipe for the next call. A partial request cut off by the end of the pipe is also given as
    // "".
    std::string text;
    char c;
    while (read(reads.get(), &c, 1) == 1) {
      if (c == '\0') return text;
      text += c;
    }
    return "";
  }
  void say(const std::string& message) {
    // The NUL is added as a one-character string because it ends the message on the pipe. A failed
    // assertion returns only from say(), not from the test that called it.
    ASSERT_EQ(fdio::write_all(writes.get(), message + std::string(1, '\0')), 0);
  }
  bool sent_nothing_more() const {
    pollfd p{reads.get(), POLLIN, 0};
    // A zero timeout makes poll answer at once, and 0 means nothing is waiting. A closed pipe also
    // counts as an event, so this holds only while the client keeps its end open.
    return poll(&p, 1, 0) == 0;
  }
};

// The two pipes are crossed: the client writes into `to` and reads from `from`, and the test holds
// the opposite ends. Closing or resetting one of the test's ends is therefore seen by the client
// as the browser doing so.
Browser make_browser(std::chrono::nanoseconds timeout) {
  fdio::Pipe to, from;
  EXPECT_TRUE(to.open() && from.open());
  return Browser{CdpClient{0, PipeConn(std::move(to.write), std::move(from.read)), timeout},
                 std::move(to.read), std::move(from.write)};
}

// Folds success and failure into one string, so a table can hold either. The "ok: " prefix keeps a
// returned text from being mistaken for an error.
std::string outcome(const Result<json::Value>& r) {
  return r ? "ok: " + json::to_compact_text(*r) : r.error().render();
}

TEST(CdpCall, NumbersRequestsAndWritesTheirMembersInOrder) {
  Browser b = make_browser(5s);
  // The thread is declared after b, so it is joined before the pipes it uses are destroyed.
  std::jthread browser([&] {
    for (const char* expected :
         {R"({"id":1,"method":"Target.getTargets","params":{}})",
          R"({"id":2,"method":"Runtime.evaluate","params":{"expression":"1+1"},"sessionId":"S-1"})",
          R"({"id":3,"method":"Browser.close","params":{}})"}) {
      const std::string request = b.request();
      EXPECT_EQ(request, expected);
      const auto id = json::parse(request)->find("id")->as_unsigned();
      // The reply repeats the number in its result, so each call's outcome shows that it took its
      // own reply.
      b.say(R"({"id":)" + std::to_string(id) + R"(,"result":{"n":)" + std::to_string(id) + "}}");
    }
  });
  EXPECT_EQ(outcome(call(b.client, std::nullopt, "Target.getTargets", json::Object())),
            R"(ok: {"n":1})");
  json::Object params;
  params.put("expression", "1+1");
  EXPECT_EQ(outcome(call(b.client, "S-1", "Runtime.evaluate", std::move(params))),
            R"(ok: {"n":2})");
  // A request sent without waiting takes the next number all the same.
  EXPECT_TRUE(send_call(b.client, std::nullopt, "Browser.close", json::Object()));
  // Two calls and one unanswered send make three numbers.
  EXPECT_EQ(b.client.next_id, 3u);
}

TEST(CdpCall, WaitsForItsOwnReplyAndReadsIt) {
  const struct {
    std::vector<std::string> messages;  // sent after the request, in order
    std::string outcome;
  } cases[] = {
      {{R"({"method":"Target.targetCreated","params":{"targetInfo":{}}})",
        R"({"id":1,"result":{"targetId":"T"}})"},
       R"(ok: {"targetId":"T"})"},
      {{R"({"id":7,"result":"other"})", R"({"id":1,"result":"mine"})"}, R"(ok: "mine")"},
      {{R"({"id":"1","result":"text"})", R"({"id":1.0,"result":"fraction"})",
        R"({"id":1,"result":"integer"})"},
       R"(ok: "integer")"},
      // A page's texts may hold a lone half of a pair; a whole pair stays one.
      {{R"({"method":"Page.titleChanged","params":{"title":"\udc00"}})",
        R"({"id":1,"result":{"title":"a\ud800b\ud83d\ude00"}})"},
       "ok: {\"title\":\"a\uFFFDb\U0001F600\"}"},
      {{R"({"id":1})"}, "ok: null"},
      {{R"({"id":1,"error":{"message":"No target with given id found"}})"},
       "Page.navigate: No target with given id found"},
      {{R"({"id":1,"error":{"code":-32000}})"}, "Page.navigate: 오류"},
      {{R"({"id":1,"error":null,"result":{}})"}, "Page.navigate: 오류"},
      {{R"({"id":1,"error":{"message":42}})"}, "Page.navigate: 오류"},
  };
  for (const auto& c : cases) {
    // Each case needs a new client, as the replies in the table are written for request 1.
    Browser b = make_browser(5s);
    // The messages are written before the request exists. They are short enough to wait in the
    // pipe, so no thread is needed.
    for (const std::string& m : c.messages) b.say(m);
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Page.navigate", json::Object())), c.outcome)
        << c.messages.front();
    // An error the browser answers with leaves the connection to use.
    EXPECT_FALSE(b.client.conn.broken()) << c.messages.front();
  }
}

TEST(CdpCall, EventsWithoutAReplyEndTheCallOnceItsTimeHasPassed) {
  Browser b = make_browser(500ms);
  std::atomic<bool> done = false;
  std::jthread browser([&] {
    std::string batch;
    // The batch keeps messages flowing without a gap, so the call ends by its own clock check and
    // not by the transport's time-out, which has different words.
    for (int i = 0; i < 200; ++i)
      batch += std::string(R"({"method":"Page.frameNavigated"})") + '\0';
    while (!done) {
      if (orvo::os::write_quietly(b.writes.get(), batch.data(), batch.size()) < 0) break;
    }
  });
  EXPECT_EQ(outcome(call(b.client, std::nullopt, "Page.navigate", json::Object())),
            "브라우저가 Page.navigate 에 제때 답하지 않았다");
  EXPECT_TRUE(b.client.late);
  done = true;
  // Setting done is not enough: the writer may be blocked on a full pipe. Dropping the connection
  // closes the reading end, which makes that write fail, and it must happen before the thread is
  // joined at the end of the scope.
  b.client.conn = PipeConn();  // the writer stops on the closed pipe
}

TEST(CdpCall, ALateReplyIsPassedOverWhenItComes) {
  // The late reply comes whole after the deadline, or half before it.
  for (const size_t before : {size_t{0}, size_t{9}}) {
    Browser b = make_browser(200ms);
    const std::string late = R"({"id":1,"result":{"frameId":"F"}})";
    ASSERT_EQ(fdio::write_all(b.writes.get(), late.substr(0, before)), 0);
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Page.navigate", json::Object())),
              "브라우저와 주고받지 못했다: Connection timed out");
    EXPECT_TRUE(b.client.late);
    EXPECT_FALSE(b.client.conn.broken());

    b.client.timeout = 5s;
    std::jthread browser([&] {
      // The first request was sent before its call timed out, so it is still in the pipe and has
      // to be read first.
      EXPECT_EQ(b.request(), R"({"id":1,"method":"Page.navigate","params":{}})");
      EXPECT_EQ(b.request(), R"({"id":2,"method":"Runtime.evaluate","params":{},"sessionId":"S"})");
      // Completes the late reply from where it was cut. The half already taken in by the client
      // must have been kept, or the rest would not read as a message numbered 1.
      b.say(late.substr(before));
      b.say(R"({"id":2,"result":{"result":{"value":"complete"}}})");
    });
    EXPECT_EQ(outcome(call(b.client, "S", "Runtime.evaluate", json::Object())),
              R"(ok: {"result":{"value":"complete"}})")
        << before;
    EXPECT_FALSE(b.client.late);
  }
}

TEST(CdpCall, AReplyTooBigOrUnreadableFailsOnlyTheCallItAnswers) {
  const uint64_t limit = uint64_t{64} << 20;
  // The filler alone is 64 MiB, 67108864 bytes, so with its head and closing characters the
  // message is over that size.
  const auto too_big = [&](std::string head) { return head + std::string(limit, 'x') + "\"}}"; };
  // The text before the brackets, {"id":2,"result":, is 17 characters long. Column 144 is
  // therefore the 127th opening bracket, which is the 128th level counting the object around it.
  const std::string deep = std::string(128, '[') + std::string(128, ']') + "}";
  const std::string unreadable =
      "브라우저 응답을 읽지 못했다: recursion limit exceeded at line 1 column 144";
  const struct {
    std::string what;
    std::vector<std::string> messages;  // sent after the second request
    std::string second;                 // the second call's outcome
  } cases[] = {
      {"its own", {too_big(R"({"id":2,"result":{"value":")")}, "브라우저 응답이 너무 크다"},
      // The first call's reply, come late, is passed over like any other.
      {"a late one",
       {too_big(R"({"id":1,"result":{"value":")"), R"({"id":2,"result":"mine"})"},
       R"(ok: "mine")"},
      // It may be this call's: the call does not wait for a reply that may
      // have gone.
      {"one without a number", {too_big(R"({"result":{"value":")")}, "브라우저 응답이 너무 크다"},
      {"its own nested too deep", {R"({"id":2,"result":)" + deep}, unreadable},
      {"a late one unread",
       {R"({"id":1,"result":)" + deep, R"({"id":1,"result":1e999})", R"({"id":2,"result":"mine"})"},
       R"(ok: "mine")"},
      {"one unread without a number",
       {"<html>", R"({"id":2,"result":"mine"})"},
       "브라우저 응답을 읽지 못했다: expected value at line 1 column 1"},
      {"one unread whose number is not a reply's",
       {R"({"id":-2,"result":1e999})", R"({"id":2,"result":"mine"})"},
       "브라우저 응답을 읽지 못했다: number out of range at line 1 column 24"},
  };
  for (const auto& c : cases) {
    // The first call is left to time out so that number 1 belongs to an abandoned request and the
    // call under test is number 2.
    Browser b = make_browser(200ms);
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Runtime.evaluate", json::Object())),
              "브라우저와 주고받지 못했다: Connection timed out");
    // The longer timeout leaves room to pass more than 64 MiB through the pipe, so that the
    // expected error and not the deadline ends the call.
    b.client.timeout = 60s;
    std::jthread browser([&] {
      (void)b.request();
      (void)b.request();
      std::string bytes;
      for (const std::string& m : c.messages) bytes += m + '\0';
      // The third reply is queued before its request is sent. It comes after whatever the second
      // call left unread, such as the reply "mine" following "<html>", which the third call has to
      // pass over.
      bytes += R"({"id":3,"result":"third"})" + std::string(1, '\0');
      // A pipe holds far less than these messages, so a write may take only part of them and the
      // loop goes on with the rest. It stops when a write fails.
      for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t n = orvo::os::write_quietly(b.writes.get(), rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
    });
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Runtime.evaluate", json::Object())), c.second)
        << c.what;
    // The connection goes on after it.
    EXPECT_FALSE(b.client.conn.broken()) << c.what;
    EXPECT_FALSE(b.client.late) << c.what;
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Runtime.evaluate", json::Object())),
              R"(ok: "third")")
        << c.what;
  }
}

TEST(CdpCall, SilenceOrABrowserThatGoesEndsTheCall) {
  {
    Browser b = make_browser(200ms);
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Page.navigate", json::Object())),
              "브라우저와 주고받지 못했다: Connection timed out");
    EXPECT_EQ(b.request(), R"({"id":1,"method":"Page.navigate","params":{}})");
    // Giving up sends nothing further to the browser: the request is the only message.
    EXPECT_TRUE(b.sent_nothing_more());
  }
  {
    Browser b = make_browser(5s);
    b.say(R"({"method":"Inspector.detached"})");
    // Closing the writing end lets the client read the event and then meet the end of the pipe.
    // Although a message was heard, this is no time-out, so the call reports the broken connection
    // and not a late answer.
    b.writes.reset();
    EXPECT_EQ(outcome(call(b.client, std::nullopt, "Browser.close", json::Object())),
              "브라우저와 주고받지 못했다: 연결이 도중에 끊겼다");
  }
}

}  // namespace
}  // namespace browser::cdp
