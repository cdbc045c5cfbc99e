#include "runner/connect/ide.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

namespace orvo::connect {
namespace {

namespace json = remote::json;

TEST(IdeSessionCheck, ServerAndCookie) {
  struct Case {
    std::string server;
    bool insecure;
    std::string cookie;
    std::string error;    // empty: accepted
    std::string warning;  // on standard error
  } cases[] = {
      {"https://orvo.example.com", false, "orvo_session=abc", "", ""},
      {"http://localhost:8080", false, "orvo_session=abc", "", ""},
      {"http://[::1]:9", false, "orvo_session=", "", ""},
      {"http://10.0.0.5:8080", false, "orvo_session=abc",
       "http://10.0.0.5:8080 는 암호화되지 않은 http 입니다. https 주소를 사용하거나, 위험을 "
       "감수하고 사용하려면 IDE 의 사용자 설정에서 http 서버를 허용하십시오(VS Code: "
       "orvo.insecureHttp).",
       ""},
      {"http://10.0.0.5:8080", true, "orvo_session=abc", "",
       "경고: http://10.0.0.5:8080 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
       "전송됩니다.\n"},
      {"https://orvo.example.com", false, "other=1; orvo_session=abc",
       "세션 쿠키가 올바르지 않습니다", ""},
      {"https://orvo.example.com", false, "orvo_session=abc; x=1", "세션 쿠키가 올바르지 않습니다",
       ""},
      {"https://orvo.example.com", false, "orvo_session=abc\r\nX: y",
       "세션 쿠키가 올바르지 않습니다", ""},
      {"https://orvo.example.com", false, "ORVO_SESSION=abc", "세션 쿠키가 올바르지 않습니다", ""},
  };
  for (const Case& c : cases) {
    std::stringstream captured;
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    auto r = check_ide_session({c.server, c.cookie, c.insecure, std::nullopt});
    std::cerr.rdbuf(old);
    EXPECT_EQ(r ? "" : r.error().render(), c.error) << c.server << " " << c.cookie;
    EXPECT_EQ(captured.str(), c.warning) << c.server;
  }
}

TEST(IdeEvents, OneCompactLineEach) {
  std::stringstream out;
  EventWriter writer(out);
  emit_say(writer, "  - 읽기 \"a\"");
  write_event(writer, error_event(Error("원인").context("실패")));
  write_event(writer, stopped_event());
  EXPECT_EQ(out.str(),
            "{\"event\":\"say\",\"text\":\"  - 읽기 \\\"a\\\"\"}\n"
            "{\"event\":\"error\",\"text\":\"실패: 원인\"}\n"
            "{\"event\":\"stopped\",\"text\":\"러너 연결을 해제했습니다.\"}\n");
}

TEST(IdeEvents, AttachedCopiesTheServerMembersAsTheyCome) {
  remote::wire::RunnerInfo info;
  info.host = "desk";
  info.folder = "/src/app";
  struct Case {
    std::string registration;
    std::optional<std::string> user;
    std::string tail;
  } cases[] = {
      {R"({"runner_id":"r1","key":"k1"})", std::nullopt,
       R"("server_version":null,"user":null,"version":"0.9.8","version_mismatch":null})"},
      {R"({"server_version":"1.0.0","version_mismatch":true})", "kim",
       R"("server_version":"1.0.0","user":"kim","version":"0.9.8","version_mismatch":true})"},
      {R"({"server_version":7,"version_mismatch":"yes"})", "kim",
       R"("server_version":7,"user":"kim","version":"0.9.8","version_mismatch":"yes"})"},
  };
  for (const Case& c : cases) {
    json::Value answer = json::parse(c.registration).value();
    EXPECT_EQ(
        json::to_compact_text(attached_event(info, remote::Mode::Allowlist, "r1", answer, c.user)),
        R"({"event":"attached","folder":"/src/app","host":"desk","mode":"allowlist",)"
        R"("protocol":2,"runner":"r1",)" +
            c.tail);
  }
  std::stringstream out;
  auto writer = std::make_shared<EventWriter>(out);
  emit_rejoined(writer, "/src/app", "desk", std::nullopt)("r2");
  EXPECT_EQ(out.str(),
            R"({"event":"rejoined","folder":"/src/app","host":"desk","protocol":2,"runner":"r2",)"
            R"("user":null,"version":"0.9.8"})"
            "\n");
}

TEST(DetachLines, OnlyAnObjectWithDetachTrue) {
  struct Case {
    const char* line;
    bool detach;
  } cases[] = {
      {R"({"detach": true})", true},
      {"  {\"detach\":true,\"why\":\"closed\"}\r", true},
      {R"({"detach": false})", false},
      {R"({"detach": "true"})", false},
      {R"({"detach": 1})", false},
      {R"([{"detach": true}])", false},
      {"detach", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_detach_line(c.line), c.detach) << c.line;
}

TEST(DetachLines, WaitEndsAtTheDetachLineOrTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string lines = "{\"detach\":false}\nhello\n{\"detach\":true}\n";
  ASSERT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  wait_for_detach(fds[0]);  // the input is still open: the detach line ends it
  ASSERT_EQ(write(fds[1], "{}\n", 3), 3);
  close(fds[1]);
  wait_for_detach(fds[0]);  // no detach line: the end of the input ends it
  close(fds[0]);
}

}  // namespace
}  // namespace orvo::connect
