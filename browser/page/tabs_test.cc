/*
 * Runs close_other_tabs against a scripted browser at the far end of two pipes: a second thread
 * plays the browser while the test thread makes the blocking call. Requests are compared as exact
 * JSON text, so the call numbers, the member order and the set of closed pages are all pinned. The
 * browser thread is joined before its records are checked, since nothing else guards them.
 */
#include "browser/page/tabs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "base/fd.h"

namespace browser::page {
namespace {

using namespace std::chrono_literals;

// The browser's side of a client's pipes, spoken by the test.
struct FakeBrowser {
  // Named from the browser's view: requests arrive through `to`, answers and events leave through
  // `from`.
  fdio::Pipe to, from;
  FakeBrowser() { EXPECT_TRUE(to.open() && from.open()); }
  // Moves the client's two pipe ends out of this object, so it can be called once per FakeBrowser.
  cdp::CdpClient client() {
    return cdp::CdpClient{0, cdp::PipeConn(std::move(to.write), std::move(from.read)), 5s};
  }
  // The next request, without its NUL; "" when the client has gone.
  std::string request() {
    std::string text;
    char c;
    // One byte at a time, so nothing after the NUL is taken: requests sent together stay in the
    // pipe for the next call.
    while (read(to.read.get(), &c, 1) == 1) {
      if (c == '\0') return text;
      text += c;
    }
    return "";
  }
  void say(const std::string& message) {
    // The NUL that ends a message is built by count, as appending the literal "\0" would add
    // nothing.
    ASSERT_EQ(fdio::write_all(from.write.get(), message + std::string(1, '\0')), 0);
  }
};

// `more` is spliced in right after the url member, so it must begin with its own comma.
std::string created(const std::string& id, const std::string& type, const std::string& more = "") {
  return R"({"method":"Target.targetCreated","params":{"targetInfo":{"targetId":")" + id +
         R"(","type":")" + type + R"(","url":"https://a.test/")" + more + "}}}";
}

std::string discover(uint64_t id, bool on) {
  return R"({"id":)" + std::to_string(id) +
         R"(,"method":"Target.setDiscoverTargets","params":{"discover":)" +
         (on ? R"(true,"filter":[{"type":"page"}])" : "false") + "}}";
}

TEST(OtherTabs, OnlyPagesButTheAgentsTabAreClosedFromTheEventsOfDiscovery) {
  FakeBrowser b;
  cdp::CdpClient client = b.client();
  client.tab = "OWN";
  std::vector<std::string> seen;
  std::jthread browser([&] {
    // Discovery off, then on; only the second is waited for, so the first answer carries id 2.
    seen.push_back(b.request());
    seen.push_back(b.request());
    // Every target there is, one event each, then the answer.
    for (const std::string& event :
         {created("OWN", "page"), created("POPUP", "page"), created("FRAME", "iframe"),
          created("WORKER", "service_worker"), created("NEXT", "page", R"(,"subtype":"prerender")"),
          std::string(R"({"method":"Target.targetInfoChanged","params":{"targetInfo":)"
                      R"({"targetId":"OTHER","type":"page"}}})"),
          created("POPUP", "page"), created("SECOND", "page")})
      b.say(event);
    b.say(R"({"id":2,"result":{}})");
    // Keeps the close requests and stops at discovery going off, which is not recorded. The closes
    // are 3 and 4, so that last call is 5.
    for (std::string r; (r = b.request()).find("\"discover\":false") == std::string::npos;)
      seen.push_back(r);
    b.say(R"({"id":5,"result":{}})");
  });
  ASSERT_TRUE(close_other_tabs(client, 5s));
  browser.join();
  EXPECT_EQ(seen, (std::vector<std::string>{
                      discover(1, false), discover(2, true),
                      R"({"id":3,"method":"Target.closeTarget","params":{"targetId":"POPUP"}})",
                      R"({"id":4,"method":"Target.closeTarget","params":{"targetId":"SECOND"}})"}));
  EXPECT_EQ(client.timeout, 5s);
}

TEST(OtherTabs, MoreThanTheBoundFailsAndClosesNone) {
  FakeBrowser b;
  cdp::CdpClient client = b.client();
  client.timeout = 7s;
  client.tab = "OWN";
  std::string after;
  std::jthread browser([&] {
    b.request();
    b.request();
    // With `<=` this announces 1001 different pages, one more than the set takes.
    for (size_t i = 0; i <= kMaxOtherTabs; ++i) b.say(created("T" + std::to_string(i), "page"));
    b.say(R"({"id":2,"result":{}})");
    after = b.request();
  });
  const Result<void> swept = close_other_tabs(client, 1s);
  ASSERT_FALSE(swept);
  EXPECT_EQ(swept.error().render(), "브라우저에 탭이 너무 많이 열렸다");
  // Drops the client's pipe ends, so a browser thread still waiting for a request sees the end of
  // the pipe and join() can return.
  client.conn = cdp::PipeConn();
  browser.join();
  // Discovery goes off again without a wait; nothing is closed.
  EXPECT_EQ(after, discover(3, false));
  // The wait of 1s differs from the client's 7s, so this shows the timeout is put back on failure
  // too.
  EXPECT_EQ(client.timeout, 7s);
}

}  // namespace
}  // namespace browser::page
