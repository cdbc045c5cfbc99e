// One runner against the scripted agent of the test server, for the tests of
// the link and of what runs through it: start() registers it and polls on a
// thread until stop(); pauses are recorded and shortened; what the runner says
// is collected; ask(job) queues one job and gives its reply.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.h"
#include "os/test_env.h"
#include "runner/connect/link.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"

namespace orvo::connect {

class LinkTest : public ::testing::Test {
 protected:
  LinkTest()
      : env_({{"ORVO_DATA_DIR", home_.file("data")}, {"ORVO_CONFIG_DIR", home_.file("config")}}) {
    remote::wire::RunnerInfo info;
    info.host = "desk";
    info.folder = work_.path();
    auto state =
        exec::new_state(files::workspace_paths(work_.path()).value(), info, remote::Mode::Auto, {});
    state->say = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      said_.emplace_back(line);
    };
    link_ = std::make_shared<RunnerLink>();
    link_->allow = {"npm test", "make *"};
    link_->client =
        std::make_shared<client::Client>(client::new_client(server_.url(), {}, 60).value());
    link_->state = state;
    link_->sleep = [this](std::chrono::milliseconds d) {
      {
        std::lock_guard lock(mu_);
        sleeps_.push_back(d);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
  }
  ~LinkTest() override {
    stop();
    std::filesystem::remove_all(link_->state->run_folder);
  }

  void start() {
    ASSERT_TRUE(register_runner(*link_));
    poller_ = std::thread([this] { end_ = poll_jobs(link_); });
  }
  void stop() {
    link_->stopped->store(true);
    if (poller_.joinable()) poller_.join();
  }
  std::vector<std::string> said() {
    std::lock_guard lock(mu_);
    return said_;
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard lock(mu_);
    return sleeps_;
  }
  // Queues one job (its JSON text) for the runner and gives its reply.
  remote::json::Value ask(const std::string& job) {
    remote::json::Value parsed = remote::json::parse(job).value();
    const uint64_t id = parsed.find("id")->as_unsigned();
    agent_.queue_job(job);
    auto reply = agent_.wait_result(id);
    EXPECT_TRUE(reply) << job;
    return reply ? *reply : remote::json::Value();
  }
  template <class Pred>
  bool eventually(Pred pred) {
    for (int i = 0; i < 1000 && !pred(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
  }

  testing_support::TempDir home_, work_;
  os::test_support::ScopedEnv env_;
  testing_support::TestServer server_;
  testing_support::ScriptedAgent agent_{server_, std::chrono::milliseconds(200)};
  std::shared_ptr<RunnerLink> link_;
  std::thread poller_;
  Result<void> end_;
  std::mutex mu_;
  std::vector<std::string> said_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace orvo::connect
