// Commands and background commands as the server sees them: jobs through the
// scripted agent, replies in their wire form.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/base64.h"
#include "base/json/json.h"
#include "base/strings.h"
#include "client/device/device.h"
#include "os/proc.h"
#include "runner/connect/attach.h"
#include "runner/connect/test_link.h"
#include "runner/exec/bg.h"

namespace orvo::connect {
namespace {

namespace json = remote::json;

class CommandLinkTest : public LinkTest {
 protected:
  static std::string text(const json::Value& v, std::string_view name) {
    const json::Value* m = v.find(name);
    return m && m->is_string() ? m->as_string() : "<" + std::string(name) + " missing>";
  }
};

TEST_F(CommandLinkTest, RunsAndRefusesCommands) {
  start();
  json::Value ran = ask(
      R"({"id":1,"op":"exec","cmd":"echo hi; echo no >&2","timeout_s":5,"approved":false,"run_id":3})");
  EXPECT_EQ(text(ran, "kind"), "exec");
  EXPECT_EQ(*ran.find("exit"), json::Value(uint64_t{0}));
  EXPECT_EQ(text(ran, "stdout"), "hi\n");
  EXPECT_EQ(text(ran, "stderr"), "no\n");
  EXPECT_EQ(*ran.find("refused"), json::Value());
  EXPECT_EQ(ran.find("bg"), nullptr);

  ask(R"({"id":2,"op":"set_mode","mode":"read_only"})");
  json::Value refused =
      ask(R"({"id":3,"op":"exec","cmd":"echo hi","timeout_s":5,"approved":true,"run_id":3})");
  EXPECT_EQ(json::to_compact_text(refused),
            R"({"elapsed_ms":0,"exit":null,"kind":"exec","refused":"이 컴퓨터의 실행 권한이 )"
            R"('읽기 전용'입니다","stderr":"","stdout":"","timed_out":false,"truncated":false})");
  stop();
  const std::vector<std::string> lines = said();
  EXPECT_NE(std::ranges::find(lines, "    거부: 이 컴퓨터의 실행 권한이 '읽기 전용'입니다"),
            lines.end());
}

TEST_F(CommandLinkTest, BackgroundCommandsFromStartToKillAndDetach) {
  start();
  json::Value started =
      ask(R"({"id":1,"op":"exec","cmd":"echo ready; sleep 10","timeout_s":5,"approved":false,)"
          R"("run_id":1,"background":true,"conv":7})");
  ASSERT_NE(started.find("bg"), nullptr) << json::to_compact_text(started);
  const json::Value& job = *started.find("bg")->find("job");
  EXPECT_EQ(job.find("id")->as_unsigned(), 1u);
  EXPECT_EQ(*job.find("running"), json::Value(true));
  const uint64_t pid = job.find("pid")->as_unsigned();

  json::Value read;
  uint64_t id = 2;
  ASSERT_TRUE(eventually([&] {
    read = ask(R"({"id":)" + std::to_string(id++) +
               R"(,"op":"bg_read","conv":7,"bg":1,"max_bytes":100})");
    return text(read, "output") == "ready\n";
  }));
  EXPECT_EQ(text(read, "kind"), "job");
  json::Value other = ask(R"({"id":100,"op":"bg_read","conv":8,"bg":1,"max_bytes":100})");
  EXPECT_EQ(
      json::to_compact_text(other),
      R"({"code":"not_found","kind":"err","message":"이 대화의 백그라운드 명령 bg-1 이 없습니다"})");
  json::Value listed = ask(R"({"id":101,"op":"bg_list","conv":7})");
  ASSERT_EQ(listed.find("jobs")->as_array().size(), 1u);

  json::Value killed = ask(R"({"id":102,"op":"exec","cmd":"kill )" + std::to_string(pid) +
                           R"(","timeout_s":5,"approved":false,"run_id":1,"conv":7})");
  EXPECT_EQ(text(killed, "stdout"),
            "백그라운드 bg-1(PID " + std::to_string(pid) + ")을 껐습니다\n");
  EXPECT_EQ(*killed.find("exit"), json::Value(uint64_t{0}));

  // Whatever still runs when the runner detaches is stopped with it.
  json::Value second =
      ask(R"({"id":103,"op":"exec","cmd":"sleep 10","timeout_s":5,"approved":false,)"
          R"("run_id":1,"background":true,"conv":7})");
  const auto second_pid =
      static_cast<pid_t>(second.find("bg")->find("job")->find("pid")->as_unsigned());
  stop();
  detach(*link_);
  const auto stat = os::read_proc_stat(second_pid);
  EXPECT_TRUE(!stat || stat->state == 'Z') << stat->state;
  const exec::HeldBgTable held = link_->state->bg.lock();
  for (const auto& j : bg::list_jobs(exec::bg_table(held), 7)) {
    EXPECT_TRUE(j.stopped) << j.id;
    EXPECT_FALSE(j.running) << j.id;
  }
}

// What the runner itself holds (its session cookie, its device key) never
// goes back, whichever command shows it.
TEST_F(CommandLinkTest, TheRunnersOwnSecretsNeverGoBack) {
  const auto key = device::load_device_key();
  ASSERT_TRUE(key);
  const std::string seed(reinterpret_cast<const char*>(key->seed.data()), key->seed.size());
  const std::vector<std::string> device_spelled = {
      util::hex_string(seed), codecs::base64_encode(*device::encode_key(key->seed))};
  link_->held = new_link(link_->client, link_->state, {}, {})->held;
  link_->client->cookie = "orvo_session=plainwordsonly";
  start();
  work_.write("shown.txt", "value plainwordsonly\nwhole orvo_session=plainwordsonly\nseed " +
                               device_spelled[0] + "\ndoc " + device_spelled[1] + "\n");
  json::Value ran = ask(
      R"({"id":1,"op":"exec","cmd":"cat shown.txt","timeout_s":5,"approved":false,"run_id":1})");
  const std::string out = text(ran, "stdout");
  EXPECT_NE(out.find("value [MASKED:secret]\n"), std::string::npos) << out;
  for (const std::string& secret :
       {std::string("plainwordsonly"), device_spelled[0], device_spelled[1]}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in " << out;
  }
  // Not only command output: any text of any reply.
  json::Value refused = ask(R"({"id":2,"op":"read","path":"plainwordsonly.txt","max_bytes":100})");
  EXPECT_EQ(json::to_compact_text(refused).find("plainwordsonly"), std::string::npos)
      << json::to_compact_text(refused);
  stop();
}

}  // namespace
}  // namespace orvo::connect
