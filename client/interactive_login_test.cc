// The interactive login on a pseudo-terminal: a forked child runs the
// dialogue with the terminal as its standard input and output while the test
// types the answers.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "client/login.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/terminal.h"

namespace {

using testing_support::Terminal;

// Each test gets its own config directory and test server. The server's log stays readable on the
// parent's side after the child has ended, while the child finds the address and its files through
// environment variables.
class InteractiveLogin : public testing::Test {
 protected:
  testing_support::TempDir config;
  testing_support::TestServer server;

  void SetUp() override {
    // A 404 to the challenge makes the login go on without a device proof, so the dialogue is
    // tested apart from device keys.
    server.on("POST", "/api/login/challenge", testing_support::error_answer(404, ""));
    server.on("POST", "/api/login",
              testing_support::with_cookies(testing_support::json_answer(R"({"user":"김"})"),
                                            {"orvo_session=t1"}));
  }
  // The child's environment; the server file and the variable give the default.
  void child_env(const std::optional<std::string>& server_variable) {
    ::setenv("ORVO_CONFIG_DIR", config.path().c_str(), 1);
    // This runs inside the child, so the test process keeps its own environment. Without the
    // unset, an inherited ORVO_SERVER would give the address prompt a default.
    if (server_variable)
      ::setenv("ORVO_SERVER", server_variable->c_str(), 1);
    else
      ::unsetenv("ORVO_SERVER");
    for (const char* v : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
  }
};

TEST_F(InteractiveLogin, DefaultAddressBlankIdAndHiddenPassword) {
  Terminal t([&] {
    child_env(server.url());
    return orvo::client::interactive_login(orvo::client::kLoginIntro).has_value();
  });
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.expect(std::string(orvo::client::kLoginIntro)));
  ASSERT_TRUE(t.expect("서버 주소 [" + server.url() + "]: "));
  t.type("\n");
  ASSERT_TRUE(t.expect("아이디: "));
  // Blanks alone trim to nothing, so the id is asked again; " kim " is then sent as "kim".
  t.type("  \n");
  ASSERT_TRUE(t.expect("아이디: "));
  t.type(" kim \n");
  ASSERT_TRUE(t.expect("비밀번호: "));
  t.type("s3cret pw\n");
  ASSERT_TRUE(t.expect(server.url() + " 에 김 로 로그인했습니다.")) << t.output();
  EXPECT_EQ(WEXITSTATUS(t.finish()), 0) << t.output();
  // An echo left on would have put the typed password into the terminal's output.
  EXPECT_EQ(t.output().find("s3cret"), std::string::npos) << t.output();
  const auto sent = server.requests("POST", "/api/login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json().find("password")->as_string(), "s3cret pw");
  EXPECT_EQ(sent[0].json().find("login_id")->as_string(), "kim");
  EXPECT_TRUE(std::filesystem::exists(config.file("session.json")));
  EXPECT_EQ(testing_support::read_file(config.file("server")).substr(0, server.url().size()),
            server.url());
}

TEST_F(InteractiveLogin, AddressRetriesAndPlainHttpConsent) {
  Terminal t([&] {
    // With no variable and a fresh config directory there is no default, so the address has to be
    // typed.
    child_env(std::nullopt);
    const auto s = orvo::client::interactive_login(orvo::client::kRegisterIntro);
    if (!s) std::cout << "ERR " << s.error().render() << "\n";
    return s.has_value();
  });
  ASSERT_TRUE(t.started());
  // An address that does not normalise prints why and asks again.
  ASSERT_TRUE(t.expect("서버 주소"));
  t.type("ftp://x\n");
  ASSERT_TRUE(t.expect("서버 주소")) << t.output();
  t.type("http://10.0.0.9\n");
  ASSERT_TRUE(t.expect("경고: http://10.0.0.9 는 암호화되지 않은 http 입니다.")) << t.output();
  ASSERT_TRUE(t.expect("위험을 감수하고 계속하려면 yes 를 입력하십시오: "));
  // Consent is compared exactly with lower-case yes, so YES ends the dialogue before the id prompt
  // and before any request.
  t.type("YES\n");
  ASSERT_TRUE(
      t.expect("ERR 로그인하지 않았습니다. https 주소를 사용하거나, 위험을 감수하려면 "
               "yes 로 응답하십시오."))
      << t.output();
  // The callback returned false here, which the test expects as exit status 3.
  EXPECT_EQ(WEXITSTATUS(t.finish()), 3);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(InteractiveLogin, InterruptAtThePasswordRestoresTheEcho) {
  Terminal t([&] {
    child_env(server.url());
    return orvo::client::interactive_login(orvo::client::kLoginIntro).has_value();
  });
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.expect("서버 주소 ["));
  t.type("\n");
  ASSERT_TRUE(t.expect("아이디: "));
  t.type("kim\n");
  ASSERT_TRUE(t.expect("비밀번호: "));
  // The prompt is written before the echo goes off; wait until it is off.
  for (int i = 0; i < 200 && t.echo_on(); ++i) ::usleep(10000);
  EXPECT_FALSE(t.echo_on());
  // Byte 3 is the terminal's usual interrupt character. The password prompt clears ECHO but leaves
  // signal keys on, so the terminal turns it into SIGINT for the child.
  t.type("\x03");
  const int status = t.finish();
  // The handler raises the signal again under its default action, so the parent sees a death by
  // SIGINT instead of an exit code.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(t.echo_on());
  EXPECT_EQ(server.count("POST", "/api/login"), 0u);
}

}  // namespace
