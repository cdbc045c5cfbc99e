#include "runner/connect/attach.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/test_env.h"
#include "testing/process.h"
#include "testing/runner_routes.h"
#include "testing/server.h"

namespace orvo::connect {
namespace {

namespace fs = std::filesystem;
using os::test_support::ScopedEnv;
using testing_support::TempDir;

const std::string kRootMessage =
    "파일 시스템의 루트는 선택할 수 없습니다. 작업할 프로젝트 폴더를 선택하십시오.";
const std::string kHomeMessage =
    "홈 폴더 자체는 선택할 수 없습니다(비밀 파일이 많습니다). 작업할 프로젝트 폴더를 "
    "선택하십시오.";

TEST(CheckWorkFolder, RefusesWhatIsNoProjectFolder) {
  TempDir dir;
  const std::string home = fs::canonical(dir.path()).string();
  fs::create_directories(home + "/work/app");
  fs::create_symlink(home, home + "/home-link");
  dir.write("notes.txt", "x");
  ScopedEnv env({{"HOME", home}});
  struct Case {
    std::string folder;
    std::string error;  // empty: accepted
  } cases[] = {
      {home + "/work/app", ""},
      {home + "/work/app/../app/", ""},
      {home + "/notes.txt", "폴더가 아닙니다: " + home + "/notes.txt"},
      {"/", kRootMessage},
      {home + "/work/../../" + fs::path(home).filename().string(), kHomeMessage},
      {home + "/home-link", kHomeMessage},
  };
  for (const Case& c : cases) {
    auto r = check_work_folder(c.folder);
    if (c.error.empty()) {
      EXPECT_EQ(r ? *r : r.error().render(), home + "/work/app") << c.folder;
    } else {
      ASSERT_FALSE(r) << c.folder;
      EXPECT_EQ(r.error().render(), c.error);
    }
  }
  auto missing = check_work_folder("no/such/folder");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "폴더를 찾을 수 없습니다: no/such/folder");
  EXPECT_EQ(missing.error().lines().size(), 2u);
}

TEST(CheckWorkFolder, WithoutAHomeOnlyTheOtherTests) {
  TempDir dir;
  ScopedEnv env({{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}});
  EXPECT_EQ(check_work_folder(dir.path()).value(), fs::canonical(dir.path()).string());
}

class Attach : public ::testing::Test {
 protected:
  Attach()
      : env_({{"ORVO_DATA_DIR", home_.file("data")},
              {"ORVO_CONFIG_DIR", home_.file("config")},
              {"LOCALAPPDATA", std::nullopt},
              {"ORVO_HOST_NAME", "desk"}}) {}
  std::shared_ptr<client::Client> client() {
    return std::make_shared<client::Client>(client::new_client(server_.url(), {}, 60).value());
  }
  size_t run_folders() {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(home_.path(), ec);
         it != fs::recursive_directory_iterator(); ++it)
      n += it->path().filename().string().starts_with("out-");
    return n;
  }
  TempDir home_, work_;
  ScopedEnv env_;
  testing_support::TestServer server_;
  testing_support::ScriptedAgent agent_{server_};
};

TEST_F(Attach, RegistersTheFolderWithItsDescription) {
  ConnectOptions options;
  options.folder = work_.path();
  options.allow = {"npm test"};
  options.name = " lab ";
  options.mode = remote::Mode::Ask;
  AttachExtras extras;
  extras.client_label = "ide";
  auto link = attach(client(), options, extras);
  ASSERT_TRUE(link) << link.error().render();
  EXPECT_EQ(runner_id(**link), "r1");
  auto body = remote::json::parse(agent_.registration_bodies().at(0)).value();
  EXPECT_EQ(remote::json::to_compact_text(*body.find("allow")), R"(["npm test"])");
  EXPECT_EQ(*body.find("mode"), remote::json::Value("ask"));
  const auto& info = (*link)->state->info;
  EXPECT_EQ(info.host, " lab ");
  EXPECT_EQ(info.client, "ide");
  EXPECT_EQ(info.folder, fs::canonical(work_.path()).string());
  ASSERT_EQ((*link)->state->allow.size(), 1u);
  EXPECT_EQ((*link)->state->allow[0].tokens, (std::vector<std::string>{"npm", "test"}));
  stop_and_detach(**link);
  EXPECT_EQ(server_.count("DELETE", "/api/runners/r1"), 1u);
}

TEST_F(Attach, FailuresLeaveNothingBehind) {
  ConnectOptions options;
  options.folder = work_.path();
  options.allow = {"make", "rm -rf ../x"};
  auto refused = attach(client(), options, {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().render().starts_with("허용 규칙 `rm -rf ../x` 을 쓸 수 없습니다: "))
      << refused.error().render();

  options.allow = {};
  agent_.script_register(testing_support::error_answer(401, ""));
  auto gone = attach(client(), options, {});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is(ErrorKind::SessionGone));
  EXPECT_EQ(agent_.registration_bodies().size(), 1u);
  EXPECT_EQ(run_folders(), 0u);
}

}  // namespace
}  // namespace orvo::connect
