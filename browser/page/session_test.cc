/*
 * Runs page calls over a pipe pair that nobody answers, checking that the first timeout is kept in
 * the page and ends later calls before they write a request.
 */
#include "browser/page/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/fd.h"

namespace browser::page {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string outcome(const Result<remote::json::Value>& r) {
  return r ? "ok: " + remote::json::to_compact_text(*r) : r.error().render();
}

TEST(PageSession, OnceACallOfTheActionWentUnansweredTheRestAsksAndWaitsNoMore) {
  // A browser whose page is busy: it takes the requests and answers none.
  fdio::Pipe to, from;
  // The test holds to.read and from.write open, so the first call ends by its 100 ms timeout and
  // not by an end of file.
  ASSERT_TRUE(to.open() && from.open());
  cdp::CdpClient client{0, cdp::PipeConn(std::move(to.write), std::move(from.read)), 100ms};
  AttachedPage page{"S", 5s, &client, 100, std::nullopt};
  const std::string timed_out = "브라우저와 주고받지 못했다: Connection timed out";
  EXPECT_EQ(outcome(evaluate(page, "document.readyState")), timed_out);

  const auto start = Clock::now();
  EXPECT_EQ(outcome(page_call(page, "Accessibility.getFullAXTree", remote::json::Object())),
            timed_out);
  // The browser-level call checks page.late too; with no address, the title is not asked for.
  EXPECT_EQ(location_title(page), (std::pair<std::string, std::string>()));
  EXPECT_EQ(click_at(page, 1, 2) ? "ok" : click_at(page, 1, 2).error().render(), timed_out);
  // With page.late set the polling loop is skipped, leaving the 250 ms sleep.
  settle(page, 0ms);
  // Not a second wait for the answer, nor the load wait of the budget.
  EXPECT_LT(Clock::now() - start, page.wait_budget);
  EXPECT_FALSE(client.conn.broken());

  char sent[4096];
  // A second request would show here after the first one's closing NUL.
  const ssize_t n = read(to.read.get(), sent, sizeof sent);
  EXPECT_EQ(std::string(sent, static_cast<size_t>(std::max<ssize_t>(n, 0))),
            std::string(R"({"id":1,"method":"Runtime.evaluate","params":{"expression":)"
                        R"("document.readyState","returnByValue":true},"sessionId":"S"})") +
                '\0');
}

}  // namespace
}  // namespace browser::page
