// `orvo` on a real terminal: a tmux window with a shell, the test server
// standing in for the assistant's server and serving the runner's routes.
// Each test waits on what the screen shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/session.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"
#include "testing/tmux.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Tmux;

const std::string kGoodbye = "orvo 대화를 끝냈습니다. 로컬 러너 연결을 해제했습니다.";
const std::string kNotBuilt =
    "프로젝트를 여는 작업과 모델 목록은 아직 이 빌드에 들어 있지 않습니다";

class FullScreen : public ::testing::Test {
 protected:
  FullScreen() {
    server_.on("GET", "/api/me", testing_support::json_answer(R"({"device":"d-1"})"));
    home_.write("config/session.json",
                orvo::client::session_to_text(
                    {server_.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
    work_.write("a.txt", "hello\n");
    tmux_.emplace(std::map<std::string, std::string>{{"ORVO_CONFIG_DIR", home_.file("config")},
                                                     {"ORVO_DATA_DIR", home_.file("data")},
                                                     {"ORVO_HOST_NAME", "desk"},
                                                     {"HOME", home_.path()},
                                                     {"PATH", "/usr/bin:/bin"},
                                                     {"TERM", "tmux-256color"},
                                                     {"LANG", "C.UTF-8"}},
                  100, 30);
  }

  // Starts orvo in the work folder; after it ends the shell prints its
  // exit code and whether the terminal's settings are those of before.
  void start_orvo() {
    const std::string before = home_.file("tty-before");
    tmux_->type("cd '" + work_.path() + "' && stty -g > '" + before + "' && '" +
                std::getenv("ORVO_BIN") + "'; echo \"code=$?\"; stty -g | cmp -s - '" + before +
                "' && echo tty-same");
    tmux_->key("Enter");
  }

  // The shell reads and runs a typed line again.
  bool shell_answers() {
    tmux_->type("echo answer-$((40+2))");
    tmux_->key("Enter");
    return tmux_->wait_for("answer-42");
  }

  testing_support::TempDir home_, work_;
  testing_support::TestServer server_;
  testing_support::ScriptedAgent agent_{server_};
  std::optional<Tmux> tmux_;
};

TEST_F(FullScreen, OpensDrainsEventsAndQuitsOnCtrlCTwice) {
  ASSERT_TRUE(tmux_->ok());
  start_orvo();
  ASSERT_TRUE(tmux_->wait_for(kNotBuilt)) << tmux_->screen();
  EXPECT_TRUE(tmux_->alternate_on());

  // A worker's event reaches the screen while it waits for keys.
  agent_.queue_job(R"({"id":1,"op":"notice","text":"hello-from-runner"})");
  ASSERT_TRUE(tmux_->wait_for("[로컬] hello-from-runner")) << tmux_->screen();

  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->wait_for("끝내려면 Ctrl+C 를 한 번 더 누릅니다")) << tmux_->screen();
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->wait_for("code=0")) << tmux_->screen();
  const std::string screen = tmux_->screen();
  EXPECT_NE(screen.find(kGoodbye), std::string::npos) << screen;
  EXPECT_NE(screen.find("tty-same"), std::string::npos) << screen;
  EXPECT_FALSE(tmux_->alternate_on());
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
  EXPECT_TRUE(shell_answers()) << tmux_->screen();
}

}  // namespace
