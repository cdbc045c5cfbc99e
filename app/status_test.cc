// `orvo status` run as a process against the test server.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/session.h"
#include "testing/process.h"
#include "testing/server.h"

namespace {

using testing_support::TestServer;

// Written out in full, so a new program version or protocol number has to be changed here too. The
// server versions in the tests below are chosen around 0.9.8.
const std::string kVersionLine = "orvo 0.9.8 (프로토콜 버전 2)\n";

// Each test gets its own config folder and server. The program learns of the server only from the
// session file in that folder, so a test that does not call save_session runs logged out.
class Status : public testing::Test {
 protected:
  testing_support::TempDir config;
  TestServer server;

  void save_session(const std::string& server_url, const std::string& user = "saved-user",
                    bool insecure = false) {
    // The values fill the session by position, so a field added in the middle of that type would
    // shift them.
    config.write("session.json",
                 orvo::client::session_to_text(
                     {server_url, "orvo_session=tok", user, 1700000000, insecure, std::nullopt}));
  }
  testing_support::ProcessResult run(const std::string& command = "status") {
    testing_support::ProcessOptions o;
    // The fixed host name makes the device line predictable. The proxy variables get no value in
    // either spelling, so a proxy set on the machine does not come between the program and the
    // test server.
    o.env = {{"ORVO_CONFIG_DIR", config.path()}, {"ORVO_HOST_NAME", "my-pc"},
             {"LOCALAPPDATA", std::nullopt},     {"HTTP_PROXY", std::nullopt},
             {"http_proxy", std::nullopt},       {"ALL_PROXY", std::nullopt},
             {"all_proxy", std::nullopt},        {"HTTPS_PROXY", std::nullopt},
             {"https_proxy", std::nullopt}};
    o.timeout_seconds = 30;
    return testing_support::run_orvo({command}, o);
  }
  std::string header(const std::string& login, const std::string& role) {
    return kVersionLine + "서버 " + server.url() + " · 사용자 " + login + " (" + role + ")\n";
  }
};

// Being logged out is no error: the exit code is 0 and the advice goes to standard output.
TEST_F(Status, WithoutASessionSaysHowToLogIn) {
  const auto r = run();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kVersionLine +
                       "로그인하지 않았습니다. 작업할 폴더에서 `orvo` 를 실행하면 그 자리에서 "
                       "로그인합니다(`orvo login <서버 주소>` 도 됩니다).\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Status, ShowsAccountDeviceNoticeAndRunners) {
  save_session(server.url());
  server.on("GET", "/api/me",
            testing_support::json_answer(R"({"login_id":"kim","role":"admin","device":"d-1"})"));
  // The four runners cover a known mode that beats its label, an unknown mode that falls back to
  // the label beside a host with an escape sequence, a branch that is no string with a mode in
  // upper case, and an empty object.
  server.on("GET", "/api/runners", testing_support::json_answer(R"({"server_version":"0.9.9",
      "runners":[{"host":"pc","folder":"C:/work","git":{"branch":"main"},"mode":"read_only",
                  "mode_label":"ignored"},
                 {"host":"lap\u001b[2J","folder":"D:/x","mode":"everything","mode_label":"사용자 지정"},
                 {"git":{"branch":7},"mode":"ASK"},
                 {}]})"));
  const auto r = run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, header("kim", "관리자") + "단말: my-pc 등록됨\n" +
                       "알림: 서버 버전(0.9.9)과 이 실행 파일의 버전(0.9.8)이 다릅니다. orvo "
                       "update 로 새 버전을 확인합니다.\n"
                       "- pc · C:/work · main · 실행 권한: 읽기 전용\n"
                       "- lap\\u{001B}[2J · D:/x · - · 실행 권한: 사용자 지정\n"
                       "-  ·  · - · 실행 권한: 실행 전 승인\n"
                       "-  ·  · - · 실행 권한: \n");
  const auto me = server.requests("GET", "/api/me");
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0].header("Cookie"), "orvo_session=tok");
  EXPECT_FALSE(me[0].has_header("Origin"));
}

// 0.0.0.0 reaches the test server but is no loopback name, so it stands for
// a plain-http server elsewhere.
TEST_F(Status, StatusAndLogoutSendTheCookieOverPlainHttpOnlyWithConsent) {
  const std::string plain = "http://0.0.0.0:" + std::to_string(server.port());
  const std::string refusal = plain +
                              " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
                              "전송됩니다. https 주소를 사용하거나, 위험을 감수하고 사용하려면 "
                              "`orvo login " +
                              plain + " --insecure-http` 로 로그인하십시오.";
  server.on("GET", "/api/me", testing_support::json_answer(R"({"login_id":"kim"})"));
  server.on("GET", "/api/runners", testing_support::json_answer(R"({"runners":[]})"));
  server.on("POST", "/api/logout", testing_support::json_answer("{}"));
  // Without consent both commands must stop before they send anything. The zero counts after the
  // loop show that, and the session file has to survive the refused logout.
  for (const char* command : {"status", "logout"}) {
    save_session(plain);
    const auto r = run(command);
    EXPECT_NE(r.code, 0) << command;
    EXPECT_NE(r.err.find(refusal), std::string::npos) << command << r.err;
  }
  EXPECT_EQ(server.count("GET", "/api/me"), 0u);
  EXPECT_EQ(server.count("POST", "/api/logout"), 0u);
  EXPECT_TRUE(std::filesystem::exists(config.path() + "/session.json"));

  const std::string warning = "경고: " + plain +
                              " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
                              "전송됩니다.\n";
  // The session is saved again in each round, so logout does not depend on what status left
  // behind. The counts were zero before this loop, so the single requests counted after it come
  // from these runs.
  for (const char* command : {"status", "logout"}) {
    save_session(plain, "saved-user", true);
    const auto r = run(command);
    EXPECT_EQ(r.code, 0) << command << r.err;
    EXPECT_EQ(r.err, warning) << command;
  }
  EXPECT_EQ(server.count("GET", "/api/me"), 1u);
  EXPECT_EQ(server.count("POST", "/api/logout"), 1u);
}

TEST_F(Status, RolesAndDeviceStates) {
  save_session(server.url());
  // A device key that cannot be used: a folder in the key file's place.
  std::filesystem::create_directories(config.path() + "/device.key");
  struct Case {
    const char* me;
    const char* runners;
    std::string want_after_header;
    std::string login;
    std::string role;
  };
  const std::string no_folders =
      "열린 폴더가 없습니다. 작업할 폴더에서 `orvo` 를 실행하면 그 폴더로 대화가 시작됩니다.\n";
  const std::string unsupported = "단말: 등록 안 됨(서버가 단말 등록을 지원하지 않습니다)\n";
  // The folder in the key's place has no effect on these rows, since an answer without a device
  // member returns before the key is loaded. They also cover a login_id that is no string, which
  // falls back to the saved user, an older server version written with a v, and runners that are
  // an object and no array.
  const Case cases[] = {
      {R"({"role":"superadmin"})", R"({"server_version":"0.9.8","runners":[]})",
       unsupported + no_folders, "saved-user", "슈퍼 관리자"},
      {R"({"login_id":5,"role":"user"})", R"({"server_version":"v0.9.7","runners":{}})",
       unsupported + no_folders, "saved-user", "일반 사용자"},
      {R"({"login_id":"lee"})", "{}", unsupported + no_folders, "lee", "일반 사용자"},
  };
  for (const Case& c : cases) {
    server.on("GET", "/api/me", testing_support::json_answer(c.me));
    server.on("GET", "/api/runners", testing_support::json_answer(c.runners));
    const auto r = run();
    EXPECT_EQ(r.code, 0) << c.me << r.err;
    EXPECT_EQ(r.out, header(c.login, c.role) + c.want_after_header) << c.me;
  }

  // A null device is present but no string, so this run does reach the key loading, and the reason
  // names the unusable file.
  server.on("GET", "/api/me", testing_support::json_answer(R"({"device":null})"));
  const auto r = run();
  EXPECT_EQ(r.code, 0) << r.err;
  // The header is cut off by its length alone; its content is not compared here.
  const std::string out = r.out.substr(header("saved-user", "일반 사용자").size());
  EXPECT_TRUE(out.starts_with("단말: 등록 안 됨(단말 인증키 파일(" + config.path() +
                              "/device.key)을 사용할 수 없습니다: 일반 파일이 아님)\n"))
      << out;
}

TEST_F(Status, ErrorsKeepTheLinesAlreadyPrinted) {
  save_session(server.url());
  // The 401 ends the run after the version line, which is printed before the first request.
  server.on("GET", "/api/me", testing_support::error_answer(401, "세션 없음"));
  auto r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kVersionLine);
  EXPECT_EQ(r.err, "orvo: 로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오.\n");

  // Now the account request works and the runner request fails, so the account and device lines
  // must stand although the exit code is 1.
  server.on("GET", "/api/me", testing_support::json_answer(R"({"login_id":"kim"})"));
  server.on("GET", "/api/runners", testing_support::error_answer(500, ""));
  r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, header("kim", "일반 사용자") +
                       "단말: 등록 안 됨(서버가 단말 등록을 지원하지 않습니다)\n");
  EXPECT_EQ(r.err, "orvo: 서버가 오류로 답했습니다(응답 코드 500)\n");

  // Nothing listens on this port. Only the start of the message is compared, as the rest is the
  // reason for the failed connection.
  const std::string down = "http://127.0.0.1:" + std::to_string(testing_support::refused_port());
  save_session(down);
  r = run();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, kVersionLine);
  EXPECT_TRUE(r.err.starts_with("orvo: 서버(" + down + ")에 연결하지 못했습니다: ")) << r.err;
}

}  // namespace
