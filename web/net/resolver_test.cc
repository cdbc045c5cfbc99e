#include "web/net/resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "testing/thread_limit.h"
#include "web/host/policy.h"

namespace web::net {
namespace {

using testing_support::child_check;

TEST(WaitForLookup, TheAnswerOrAnErrorAtTheDeadline) {
  const SocketAddress one{*IpAddress::parse("192.0.2.1"), 80};
  const auto quick = wait_for_lookup(
      "a.test", [&] { return std::vector<SocketAddress>{one}; },
      std::chrono::steady_clock::now() + std::chrono::minutes(5));
  ASSERT_TRUE(quick);
  EXPECT_EQ(*quick, std::vector<SocketAddress>{one});

  // A look-up that is still running at the deadline is given up on; it ends
  // on its own afterwards.
  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  std::future<void> ended = finished->get_future();
  const auto late = wait_for_lookup(
      "a.test",
      [go, finished] {
        go.wait();
        finished->set_value();
        return std::vector<SocketAddress>{};
      },
      std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().render(), "a.test 를 제때 찾지 못했다(DNS)");
  release->set_value();
  ended.wait();

  EXPECT_FALSE(wait_for_lookup(
      "a.test", [] { return std::vector<SocketAddress>{}; },
      std::chrono::steady_clock::now() - std::chrono::seconds(1)));
}

// Exits 0 when a look-up with no thread to run on fails with the reason,
// never as a name that found nothing, which a proxied request would take
// for a name left to its proxy.
[[noreturn]] void lookup_with_no_thread() {
  child_check(testing_support::take_own_account() && testing_support::allow_threads(0), "no limit");
  const Instant deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  const std::string refused =
      "intranet.test 를 찾지 못했다(DNS): 이름 찾기: 새 스레드를 시작하지 못했습니다: Resource "
      "temporarily unavailable";
  auto looked = std::make_shared<std::atomic<bool>>(false);
  const auto found = wait_for_lookup(
      "intranet.test",
      [looked] {
        looked->store(true);
        return std::vector<SocketAddress>{};
      },
      deadline);
  child_check(!found && found.error().render() == refused,
              found ? "an answer" : found.error().render());
  child_check(!looked->load(), "the look-up ran");
  const auto system = system_resolver().resolve_until("intranet.test", 80, deadline);
  child_check(!system && system.error().render() == refused,
              system ? "an answer" : system.error().render());
  const Result<void> proxied =
      browser::host::check_proxied_host({}, "intranet.test", 80, deadline, system_resolver());
  child_check(!proxied && proxied.error().render() == refused,
              proxied ? "the proxied name passed" : proxied.error().render());
  std::_Exit(0);
}

TEST(WaitForLookupDeathTest, NoThreadForTheLookUpIsAFailedLookUp) {
  EXPECT_EXIT(lookup_with_no_thread(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace web::net
