#include "web/net/resolver.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace web::net {
namespace {

TEST(WaitForLookup, TheAnswerOrNothingAtTheDeadline) {
  const SocketAddress one{*IpAddress::parse("192.0.2.1"), 80};
  const auto quick = wait_for_lookup([&] { return std::vector<SocketAddress>{one}; },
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
      [go, finished] {
        go.wait();
        finished->set_value();
        return std::vector<SocketAddress>{};
      },
      std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  EXPECT_FALSE(late);
  release->set_value();
  ended.wait();

  EXPECT_FALSE(wait_for_lookup([] { return std::vector<SocketAddress>{}; },
                               std::chrono::steady_clock::now() - std::chrono::seconds(1)));
}

}  // namespace
}  // namespace web::net
