// `orvo login`, `orvo logout` and `orvo device proof` run as processes
// against the test server, and the id prompt.
#include "client/login.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "client/device/challenge.h"
#include "client/device/test_signature.h"
#include "os/first_line.h"
#include "testing/process.h"
#include "testing/server.h"

namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
using testing_support::TestServer;

// The server id and the 64-character nonce are fixed, so the tests can rebuild the exact text that
// the client must have signed.
const std::string kServerId = "00112233445566778899AABBCCDDEEFF";
const std::string kNonce = std::string(32, 'a') + std::string(32, '7');

bool verifies(const std::string& public_hex, const std::string& text, const std::string& sig) {
  return orvo::device::test_support::signature_verifies(public_hex, text, sig);
}

// Runs the real program in a child process with a fresh config directory, so the tests see what a
// user sees: exit code, output, files, and the requests in the server's log.
class LoginProcess : public testing::Test {
 protected:
  testing_support::TempDir config;
  TestServer server;

  void SetUp() override {
    // By default the server offers a challenge, so a login carries a device proof unless a test
    // replaces this answer. The login answer itself is left to each test.
    server.on("POST", "/api/login/challenge",
              testing_support::json_answer(R"({"server_id":")" + kServerId + R"(","nonce":")" +
                                           kNonce + R"("})"));
  }
  testing_support::ProcessResult run(const std::vector<std::string>& args,
                                     const std::string& input = "") {
    testing_support::ProcessOptions o;
    o.input = input;
    // A nullopt entry removes the variable: an inherited proxy would draw requests away from the
    // test server, and an inherited ORVO_SERVER would supply an address. The fixed host name makes
    // the device label predictable.
    o.env = {{"ORVO_CONFIG_DIR", config.path()}, {"ORVO_HOST_NAME", "my-pc"},
             {"ORVO_SERVER", std::nullopt},      {"LOCALAPPDATA", std::nullopt},
             {"HTTP_PROXY", std::nullopt},       {"http_proxy", std::nullopt},
             {"ALL_PROXY", std::nullopt},        {"all_proxy", std::nullopt},
             {"HTTPS_PROXY", std::nullopt},      {"https_proxy", std::nullopt}};
    o.timeout_seconds = 30;
    return testing_support::run_orvo(args, o);
  }
  // The password goes through standard input, so tests can choose its exact bytes, including line
  // ends and nothing at all.
  testing_support::ProcessResult login(const std::string& id, const std::string& input) {
    return run({"login", server.url(), "--id", id, "--password-stdin"}, input);
  }
  std::string session_file() const { return config.file("session.json"); }
};

TEST_F(LoginProcess, SignsTheChallengeAndStoresTheSessionCookie) {
  // Three cookies try the choice in turn: another name, then orvo_session without a value, then
  // the usable one with blanks around it and attributes after it. Only the third may be stored.
  server.on("POST", "/api/login",
            testing_support::with_cookies(testing_support::json_answer(R"({"user":"김철수"})"),
                                          {"theme=dark; Path=/", "orvo_session=; Path=/",
                                           " orvo_session=tok-1 ; HttpOnly; Path=/"}));
  // The input mixes cases on purpose: blanks around the id, a blank at the end of the password, a
  // CR LF line end and a second line that must be ignored.
  const auto r = login(" kim ", "pass word \r\nsecond line\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, server.url() + " 에 김철수 로 로그인했습니다. 세션은 " + session_file() +
                       " 에 두었습니다(비밀번호는 저장하지 않습니다).\n");

  const auto sent = server.requests("POST", "/api/login");
  ASSERT_EQ(sent.size(), 1u);
  const json::Value body = sent[0].json();
  EXPECT_EQ(*body.find("client"), json::Value("runner"));
  // The id travels as typed, blanks included, although the signature below covers the trimmed
  // form.
  EXPECT_EQ(*body.find("login_id"), json::Value(" kim "));
  // Just the line end is cut: "pass word \r\n" becomes "pass word ", because a trailing blank may
  // belong to a password.
  EXPECT_EQ(*body.find("password"), json::Value("pass word "));
  const json::Value* device = body.find("device");
  ASSERT_TRUE(device && device->is_object()) << sent[0].body;
  EXPECT_EQ(device->find("label")->as_string(), "my-pc · 터미널");
  EXPECT_EQ(device->find("nonce")->as_string(), kNonce);
  // The id is signed trimmed.
  EXPECT_TRUE(verifies(device->find("public_key")->as_string(),
                       remote::device::challenge_text(kServerId, "kim", kNonce),
                       device->find("signature")->as_string()));
  // Member order in the body is part of the check: client comes before device.
  EXPECT_TRUE(sent[0].body.find("\"client\"") < sent[0].body.find("\"device\""));

  const auto stored = orvo::client::session_from_text(testing_support::read_file(session_file()));
  ASSERT_TRUE(stored);
  // The stored value is ready for a Cookie header: name and value, with neither blanks nor
  // attributes.
  EXPECT_EQ(stored->cookie, "orvo_session=tok-1");
  EXPECT_EQ(stored->user, "김철수");
  EXPECT_EQ(stored->server, server.url());
  EXPECT_FALSE(stored->insecure);
  struct stat st {};
  // The login had to create the key in order to sign, and only the owner may read or write it.
  ASSERT_EQ(::stat(config.file("device.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoginProcess, AnswersThatDoNotLogIn) {
  // In order: a temporary password is refused even with a valid cookie; an empty cookie and one
  // that merely has orvo_session as its value count as none; a 401 shows the server's text, or a
  // fixed one when that is blank; a 429 shows the server's text.
  const struct {
    testing_support::Answer answer;
    std::string err;
  } cases[] = {
      {testing_support::with_cookies(
           testing_support::json_answer(R"({"must_change_password":true})"), {"orvo_session=tok"}),
       "임시 비밀번호입니다. 웹 화면에서 비밀번호를 먼저 변경한 뒤 다시 로그인하십시오."},
      {testing_support::with_cookies(testing_support::json_answer("{}"),
                                     {"orvo_session=", "other=orvo_session"}),
       "서버가 세션 쿠키를 주지 않았습니다"},
      {testing_support::error_answer(401, "잠긴 계정입니다"), "잠긴 계정입니다"},
      {testing_support::error_answer(401, "  "), "아이디 또는 비밀번호가 올바르지 않습니다"},
      {testing_support::error_answer(429, "잠시 뒤에"), "잠시 뒤에"},
  };
  for (const auto& c : cases) {
    server.on("POST", "/api/login", c.answer);
    const auto r = login("kim", "pw\n");
    EXPECT_EQ(r.code, 1) << c.err;
    EXPECT_EQ(r.err, "orvo: " + c.err + "\n");
    // A refused login must leave no session behind, not even when the answer carried a cookie.
    EXPECT_FALSE(fs::exists(session_file())) << c.err;
  }
}

// Members of the wrong type count as absent. The number 7 gives no device name, the string "yes"
// does not demand a password change, and without a user the typed id is stored.
TEST_F(LoginProcess, StoredUserAndDeviceFallBack) {
  server.on("POST", "/api/login",
            testing_support::with_cookies(
                testing_support::json_answer(R"({"device":7,"must_change_password":"yes"})"),
                {"orvo_session=t"}));
  const auto r = login("lee", "");
  ASSERT_EQ(r.code, 0) << r.err;
  // Empty standard input is a valid empty password, and it is sent as an empty string, not left
  // out.
  EXPECT_EQ(server.requests("POST", "/api/login").at(0).json().find("password")->as_string(), "");
  const auto stored = orvo::client::session_from_text(testing_support::read_file(session_file()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->user, "lee");
  EXPECT_EQ(stored->device, std::nullopt);
}

TEST_F(LoginProcess, EmptyIdFailsBeforeAnyRequest) {
  const auto r = login("", "pw\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: 아이디가 비었습니다\n");
  // Not even the challenge was requested, so the id is checked before the network is used.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoginProcess, ChallengeWithoutDeviceSupportOrFailing) {
  server.on("POST", "/api/login",
            testing_support::with_cookies(testing_support::json_answer("{}"), {"orvo_session=t"}));
  // A 404 means that the server has no device support: the login goes on without the device
  // member, and no key file is created.
  server.on("POST", "/api/login/challenge", testing_support::error_answer(404, ""));
  auto r = login("kim", "pw\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(server.requests("POST", "/api/login").at(0).json().find("device"), nullptr);
  EXPECT_FALSE(fs::exists(config.file("device.key")));

  // Clearing the log makes the count at the end cover the second login alone.
  server.clear_log();
  // Any other failure of the challenge, here a 500, ends the login with the server's message. The
  // zero count shows that the password never left.
  server.on("POST", "/api/login/challenge", testing_support::error_answer(500, "고장"));
  r = login("kim", "pw\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: 고장\n");
  EXPECT_EQ(server.count("POST", "/api/login"), 0u);
}

TEST_F(LoginProcess, UnusableKeyLogsInWithoutDeviceAndExplainsARefusal) {
  // A directory under the key's name makes the key unusable in a way that does not depend on file
  // permissions, so it also works when the tests run as root.
  fs::create_directory(config.file("device.key"));
  const std::string key_error =
      "단말 인증키 파일(" + config.file("device.key") + ")을 사용할 수 없습니다: 일반 파일이 아님";
  server.on("POST", "/api/login",
            testing_support::with_cookies(testing_support::json_answer("{}"), {"orvo_session=t"}));
  auto r = login("kim", "pw\n");
  ASSERT_EQ(r.code, 0) << r.err;
  // The login succeeds and the reason is the last line of standard output, after the success
  // message.
  EXPECT_TRUE(r.out.ends_with("\n단말 등록 없이 로그인했습니다. " + key_error + "\n")) << r.out;
  EXPECT_EQ(server.requests("POST", "/api/login").at(0).json().find("device"), nullptr);

  // Now the server insists on a device. The key error is added in parentheses, since the 403 text
  // alone would not tell the user what went wrong locally.
  server.on("POST", "/api/login", testing_support::error_answer(403, "등록된 단말만 허용"));
  r = login("kim", "pw\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: 등록된 단말만 허용 (" + key_error + ")\n");
}

TEST_F(LoginProcess, PlainHttpNeedsConsentAndWarns) {
  // This address is expected to need consent, unlike the test server's own. Nothing listens on the
  // port, so an attempt to connect would end in a different error from the one checked here.
  const std::string address = "http://127.0.0.2:" + std::to_string(testing_support::refused_port());
  auto r = run({"login", address, "--id", "kim", "--password-stdin"}, "pw\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "orvo: " + address +
                       " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
                       "전송됩니다. https 주소를 사용하거나, 위험을 감수하고 사용하려면 `orvo "
                       "login " +
                       address + " --insecure-http` 로 로그인하십시오.\n");

  // With consent given, the same address yields a warning and then a connection error, which shows
  // that the flag lets the login go past the check.
  r = run({"login", address, "--id", "kim", "--password-stdin", "--insecure-http"}, "pw\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("경고: " + address +
                                " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
                                "전송됩니다.\norvo: 서버(" +
                                address + ")에 연결하지 못했습니다"))
      << r.err;
}

TEST_F(LoginProcess, NoAddressAnywhere) {
  testing_support::ProcessOptions o;
  // ORVO_SERVER is set but empty and the config directory is fresh, so neither can provide an
  // address.
  o.env = {{"ORVO_CONFIG_DIR", config.path()}, {"ORVO_SERVER", ""}};
  const auto r = testing_support::run_orvo({"login", "--id", "k", "--password-stdin"}, o);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("orvo: "), std::string::npos);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoginProcess, LogoutTellsTheServerWhenItCan) {
  // Logging out without a session is not an error.
  auto r = run({"logout"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "로그인한 세션이 없습니다.\n");

  const auto save = [&](const std::string& url) {
    // The session file is written directly, so this test does not depend on a working login. The
    // values are server, cookie, user, time of saving, consent to plain http and device.
    config.write("session.json", orvo::client::session_to_text(
                                     {url, "orvo_session=tok", "kim", 1, false, std::nullopt}));
  };
  save(server.url());
  server.on("POST", "/api/logout", testing_support::json_answer("{}"));
  r = run({"logout"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, server.url() + " 에서 로그아웃했습니다.\n");
  // Must hold before the next line takes the first request from the list.
  ASSERT_EQ(server.count("POST", "/api/logout"), 1u);
  EXPECT_EQ(server.requests("POST", "/api/logout")[0].header("Cookie"), "orvo_session=tok");
  EXPECT_FALSE(fs::exists(session_file()));

  // Two ways to fail: a server that answers 500 and a port where nobody listens. Both must still
  // remove the local session and exit with 0, and both give the same message.
  for (const std::string& url :
       {server.url(), "http://127.0.0.1:" + std::to_string(testing_support::refused_port())}) {
    server.on("POST", "/api/logout", testing_support::error_answer(500, "x"));
    save(url);
    r = run({"logout"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(
        r.out.starts_with("이 컴퓨터의 세션 파일은 지웠지만 서버에 로그아웃을 알리지 "
                          "못했습니다(서버에 닿지 않음)."))
        << r.out;
    EXPECT_FALSE(fs::exists(session_file()));
  }
  // Logging out has no use for a device key, so none may have been created along the way.
  EXPECT_FALSE(fs::exists(config.file("device.key")));
}

TEST_F(LoginProcess, DeviceProofAnswersOneLine) {
  const std::string request = R"({"server":")" + server.url() + R"(","login_id":"kim"})";
  // The request is the first line; what follows must be neither read as part of it nor rejected.
  auto r = run({"device", "proof"}, request + "\nnext line\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto answer = json::parse(r.out);
  // The first line break is also the last character, so the answer is exactly one line, as a
  // calling program needs.
  ASSERT_TRUE(answer && r.out.ends_with("}\n") && r.out.find('\n') == r.out.size() - 1) << r.out;
  const json::Value* device = answer->find("device");
  ASSERT_TRUE(device && device->is_object()) << r.out;
  EXPECT_EQ(device->find("label")->as_string(), "my-pc · IDE");
  EXPECT_TRUE(verifies(device->find("public_key")->as_string(),
                       remote::device::challenge_text(kServerId, "kim", kNonce),
                       device->find("signature")->as_string()));

  server.on("POST", "/api/login/challenge", testing_support::error_answer(404, ""));
  // The request may also be an array of values by position, and end of input closes it as well as
  // a line break does. A server without the challenge gives a null device and a reason, still with
  // exit code 0.
  r = run({"device", "proof"}, "[\"" + server.url() + "\",\"kim\",false,\"vscode\"]");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\"device\":null,\"reason\":\"no_api\"}\n");
}

TEST_F(LoginProcess, DeviceProofErrorAnswers) {
  const std::string url = server.url();
  // This address is turned down for its plain http, so nothing needs to listen there.
  const std::string other = "http://127.0.0.2:1";
  const std::string format = "{\"error\":\"입력 형식이 올바르지 않습니다\"}\n";
  // The format cases cover empty input, text after the object, an unknown member, a repeated one,
  // a wrong type, a null and a missing id. The last two cases are well formed but refused for
  // their values: plain http without consent, and an id with a tab in it.
  const struct {
    std::string input;
    std::string out;
  } cases[] = {
      {"", format},
      {"\n", format},
      {R"({"server":"s","login_id":"k"} {})", format},
      {R"({"server":"s","login_id":"k","extra":1})", format},
      {R"({"server":"s","login_id":"k","login_id":"k"})", format},
      {R"({"server":"s","login_id":"k","insecure":"true"})", format},
      {R"({"server":"s","login_id":"k","client":null})", format},
      {R"({"server":"s"})", format},
      {R"({"server":")" + other + R"(","login_id":"k"})",
       "{\"error\":\"" + other +
           " 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 전송됩니다. https "
           "주소를 사용하거나, 위험을 감수하고 사용하려면 `orvo login " +
           other + " --insecure-http` 로 로그인하십시오.\"}\n"},
      {R"({"server":")" + url + R"(","login_id":"a\tb"})",
       "{\"error\":\"단말 등록에 쓸 값(서버 식별값, 아이디)의 형식이 올바르지 않습니다\"}\n"},
  };
  for (const auto& c : cases) {
    const auto r = run({"device", "proof"}, c.input);
    // Errors go to standard output as JSON, and the exit code marks them too.
    EXPECT_EQ(r.code, 1) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
  // An unreachable server: only the outermost line of the error.
  const std::string gone = "http://127.0.0.1:" + std::to_string(testing_support::refused_port());
  const auto r = run({"device", "proof"}, R"({"server":")" + gone + R"(","login_id":"k"})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "{\"error\":\"서버(" + gone + ")에 연결하지 못했습니다\"}\n");
}

// An unusable key is an answer here, not an error: exit code 0, a null device, and a note that the
// caller can show before it logs in without one.
TEST_F(LoginProcess, DeviceProofWithAnUnusableKeyIsANoKeyAnswer) {
  fs::create_directory(config.file("device.key"));
  const auto r =
      run({"device", "proof"}, R"({"server":")" + server.url() + R"(","login_id":"kim"})");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\"device\":null,\"note\":\"단말 등록 없이 로그인했습니다. 단말 인증키 파일(" +
                       config.file("device.key") +
                       ")을 사용할 수 없습니다: 일반 파일이 아님\",\"reason\":\"no_key\"}\n");
}

// Prompts are counted to tell the endings apart. Three blank lines use up all readings, so "late"
// is not taken; "\n" prompts twice because the second reading meets the end of input; empty input
// prompts once.
TEST(ReadLoginId, ThreeReadingsTrimmed) {
  const struct {
    const char* input;
    std::optional<std::string> id;
    int prompts;
  } cases[] = {
      {"  kim \n", "kim", 1},  {"\n \t\nlee\n", "lee", 3}, {"\n\n\nlate\n", std::nullopt, 3},
      {"\n", std::nullopt, 2}, {"", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    const auto id = orvo::client::read_login_id("아이디: ", in, out);
    if (c.id) {
      ASSERT_TRUE(id) << c.input;
      EXPECT_EQ(*id, *c.id);
    } else {
      ASSERT_FALSE(id) << c.input;
      EXPECT_EQ(id.error().render(), "아이디가 비었습니다");
    }
    std::string prompts;
    for (int i = 0; i < c.prompts; ++i) prompts += "아이디: ";
    EXPECT_EQ(out.str(), prompts) << c.input;
  }
}

TEST(ReadFirstLine, LeavesTheRestUnread) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string data = "{\"a\":1}\nrest\n";
  // All 13 bytes fit into the pipe, so the write does not wait for a reader. The write end is then
  // closed, so reading too far would find the end instead of hanging.
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fds[1]);
  const auto line = orvo::os::read_first_line(fds[0]);
  ASSERT_TRUE(line);
  // The line break is returned with the line.
  EXPECT_EQ(*line, "{\"a\":1}\n");
  char rest[16];
  // The 5 bytes are "rest\n". Reading ahead in blocks would have swallowed them, and whoever reads
  // the descriptor next would miss them.
  EXPECT_EQ(::read(fds[0], rest, sizeof rest), 5);
  ::close(fds[0]);
}

}  // namespace
