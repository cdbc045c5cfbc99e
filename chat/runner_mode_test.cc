/*
 * Tests the mode change against a test server and a real runner state that starts in Auto. The
 * direct tests cover the three outcomes of the request: applied, not applied and refused. The last
 * test drives the typed command through a ChatState and compares its printed lines.
 */
#include "chat/runner_mode.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/state.h"
#include "chat/test_chat.h"
#include "os/test_env.h"
#include "runner/exec/state.h"
#include "runner/files/paths.h"
#include "testing/process.h"

namespace orvo::chat {
namespace {

using remote::Mode;
using testing_support::json_answer;

class RunnerMode : public test::ServerTest {
 protected:
  RunnerMode() {
    link->id = "r4";
    link->key = "k4";
    // Starting in Auto makes a change to another mode visible. The data folder variable is already
    // set, since env_ is initialized before the constructor body runs.
    link->state = exec::new_state(files::workspace_paths(work_.path()).value(), {}, Mode::Auto, {});
  }
  // The run folder is removed here, while the link that knows its path still exists.
  ~RunnerMode() override { std::filesystem::remove_all(link->state->run_folder); }
  testing_support::TempDir home_, work_;
  os::test_support::ScopedEnv env_{{{"ORVO_DATA_DIR", home_.file("data")}}};
  std::shared_ptr<connect::RunnerLink> link = std::make_shared<connect::RunnerLink>();
};

TEST_F(RunnerMode, AppliedAtOnce) {
  server.on("POST", "/api/runners/r4/mode", json_answer(R"({"applied":true})"));
  EXPECT_EQ(put_runner_mode(c, *link, Mode::ReadOnly).value(), Mode::ReadOnly);
  EXPECT_EQ(exec::current_mode(*link->state), Mode::ReadOnly);
  const auto sent = server.requests("POST", "/api/runners/r4/mode");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), test::parse(R"({"mode":"read_only"})"));
  EXPECT_EQ(sent[0].header("X-Orvo-Runner-Key"), "k4");
}

// Without "applied" the runner takes the mode from the server itself; until it
// does, the mode in force is what comes back.
TEST_F(RunnerMode, NotAppliedWaitsForTheRunner) {
  // The string "yes" is not the boolean true, so it counts as not applied. Nothing changes the
  // runner during the first call, which gives up after three tries and returns Auto. Before the
  // second call the mode is set by hand, so the wait ends at its first comparison.
  server.on("POST", "/api/runners/r4/mode", json_answer(R"({"applied":"yes"})"));
  const ModeWait quick{.tries = 3, .pause = std::chrono::milliseconds(1)};
  EXPECT_EQ(put_runner_mode(c, *link, Mode::Ask, quick).value(), Mode::Auto);
  exec::set_mode(*link->state, Mode::Ask);
  EXPECT_EQ(put_runner_mode(c, *link, Mode::Ask, quick).value(), Mode::Ask);
}

TEST_F(RunnerMode, RefusedIsTheError) {
  server.on("POST", "/api/runners/r4/mode", testing_support::error_answer(403, "권한이 없습니다"));
  const auto r = put_runner_mode(c, *link, Mode::Ask);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().render().find("권한이 없습니다"), std::string::npos);
  // The error returns before the runner's state is touched.
  EXPECT_EQ(exec::current_mode(*link->state), Mode::Auto);
}

TEST_F(RunnerMode, CommandWords) {
  server.on("POST", "/api/runners/r4/mode", json_answer(R"({"applied":true})"));
  std::ostringstream out;
  ChatState state;
  state.client = std::make_shared<client::Client>(c);
  state.io.out = &out;
  // A missing runner is told in a printed line and is not an error.
  ASSERT_TRUE(mode_command(state, "ask"));  // no runner yet
  state.runner = link;
  // "allow" and "allowlist" name the same mode, and "READ" shows that case does not matter.
  // "nothing" is no mode, so it prints the current one.
  for (const char* word : {"allow", "allowlist", "READ", "nothing"}) {
    ASSERT_TRUE(mode_command(state, std::string(word)));
  }
  ASSERT_TRUE(mode_command(state, std::nullopt));
  EXPECT_EQ(test::take_lines(out),
            (std::vector<std::string>{"로컬 러너가 연결되어 있지 않습니다.",
                                      "실행 권한: 허용 목록 자동 실행",
                                      "실행 권한: 허용 목록 자동 실행", "실행 권한: 읽기 전용",
                                      "지금 실행 권한: 읽기 전용. /mode read|ask|allow|auto",
                                      "지금 실행 권한: 읽기 전용. /mode read|ask|allow|auto"}));
  // Only the three words that name a mode send a request.
  EXPECT_EQ(server.count("POST", "/api/runners/r4/mode"), 3u);
}

}  // namespace
}  // namespace orvo::chat
