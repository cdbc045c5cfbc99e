// A runner state over a throw-away work folder for the executor's tests:
// data and configuration folders of its own, what the runner says collected
// in `said`; err_of and reply_as read replies as the kind a test expects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "os/test_env.h"
#include "remote/wire/job.h"
#include "remote/wire/reply.h"
#include "runner/exec/dispatch.h"
#include "runner/exec/state.h"
#include "runner/files/test_folder.h"
#include "testing/process.h"

namespace orvo::exec {

using files::err_of;
using files::reply_as;

class StateTest : public ::testing::Test {
 protected:
  StateTest()
      : env_({{"ORVO_DATA_DIR", home_.file("data")}, {"ORVO_CONFIG_DIR", home_.file("config")}}) {
    remote::wire::RunnerInfo info;
    info.folder = work_.path();
    state_ = new_state(files::workspace_paths(work_.path()).value(), info, remote::Mode::Auto, {});
    state_->say = [this](std::string_view line) {
      std::lock_guard lock(said_mu_);
      said_.emplace_back(line);
    };
  }
  ~StateTest() override { std::filesystem::remove_all(state_->run_folder); }

  remote::wire::Reply run(remote::wire::Op op) { return run_op(*state_, std::move(op)); }
  void rules(std::vector<remote::wire::PermRule> list) {
    remote::wire::Reply r = run(remote::wire::op::Perm{{std::move(list), {}}});
    ASSERT_TRUE(std::holds_alternative<remote::wire::reply::Done>(r));
  }
  static remote::wire::reply::Err err_of(const remote::wire::Reply& r) {
    EXPECT_TRUE(std::holds_alternative<remote::wire::reply::Err>(r)) << remote::wire::reply_kind(r);
    auto* e = std::get_if<remote::wire::reply::Err>(&r);
    return e ? *e : remote::wire::reply::Err{};
  }
  std::vector<std::string> said() {
    std::lock_guard lock(said_mu_);
    return said_;
  }

  testing_support::TempDir home_, work_;
  os::test_support::ScopedEnv env_;
  std::shared_ptr<RunnerState> state_;
  std::mutex said_mu_;
  std::vector<std::string> said_;
};

}  // namespace orvo::exec
