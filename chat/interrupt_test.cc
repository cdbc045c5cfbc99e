/*
 * Checks the press rule as a table of timed presses, and the runner's poll loop against a local
 * test server. The first test calls record_press with made-up times, so it needs no clock and no
 * signal and cannot end the test process. The second runs watch_local_runner on the test's own
 * thread and reads what it wrote to a string stream.
 */
#include "chat/interrupt.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/runner_routes.h"
#include "testing/server.h"

namespace orvo::chat {
namespace {

TEST(LineInterrupt, PressesAndTurns) {
  struct Press {
    uint64_t at;
    bool busy;
    PressAction action;
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
  } cases[] = {
      {"idle ends at once", {{1'000'000, false, PressAction::Exit}}},
      {"a turn stops first", {{1'000'000, true, PressAction::StopTurn}}},
      {"again 1.5 s later ends",
       {{1'000'000, true, PressAction::StopTurn}, {1'001'500, true, PressAction::Exit}}},
      {"again 2.5 s later stops again",
       {{1'000'000, true, PressAction::StopTurn}, {1'002'500, true, PressAction::StopTurn}}},
      {"exactly 2000 ms ends",
       {{1'000'000, true, PressAction::StopTurn}, {1'002'000, true, PressAction::Exit}}},
      {"2001 ms stops",
       {{1'000'000, true, PressAction::StopTurn}, {1'002'001, true, PressAction::StopTurn}}},
      {"a clock that went back counts as 0 ms",
       {{1'000'000, true, PressAction::StopTurn}, {900'000, true, PressAction::Exit}}},
      {"a clock before 1970 reads 0: no gap, ends", {{0, true, PressAction::Exit}}},
  };
  for (const Case& c : cases) {
    // One record lasts for a whole case, because each press is judged against the time stored by
    // the one before it.
    StopRecord record;
    for (const Press& p : c.presses) {
      record.busy = p.busy;
      // Cleared before each press, so that the check below sees what this press did and not what
      // an earlier one left set.
      record.stop_requested = false;
      EXPECT_EQ(record_press(record, p.at), p.action) << c.name;
      EXPECT_EQ(record.stop_requested.load(), p.action == PressAction::StopTurn) << c.name;
      // The time must be stored for exits and for clocks that went back as well.
      EXPECT_EQ(record.last_press_ms.load(), p.at) << c.name;
    }
  }
}

TEST(RunnerWatch, ALostLoginIsOneLine) {
  testing_support::TestServer server;
  server.on("GET", "/api/runners/r1/jobs", testing_support::error_answer(401, "세션이 끝났습니다"));
  auto link = std::make_shared<connect::RunnerLink>();
  link->client = std::make_shared<client::Client>(client::new_client(server.url(), {}, 5).value());
  link->id = "r1";
  link->key = "k1";
  std::ostringstream err;
  watch_local_runner(link, err);
  const std::string text = err.str();
  EXPECT_TRUE(text.starts_with("로컬 러너가 멈췄습니다: ")) << text;
  // The first line break is also the last character, which proves there is exactly one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;

  // A stopped runner ends its loop quietly.
  std::ostringstream quiet;
  link->stopped->store(true);
  watch_local_runner(link, quiet);
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace orvo::chat
