/*
 * Checks the address rules through tables of inputs and expected results, and the stored files
 * through a temporary folder. The fixtures point ORVO_CONFIG_DIR at that folder, which keeps the
 * tests away from the user's own login. Because the functions read their sources afresh, a test
 * can change a file or variable and simply call again. Several messages are compared word for
 * word, so rewording one in session.cc means changing it here too.
 */
#include "client/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/private_file.h"
#include "os/test_env.h"
#include "testing/process.h"

namespace orvo::client {
namespace {

using os::test_support::ScopedEnv;
using testing_support::TempDir;

// Folds both outcomes into one string, so a single table can hold accepted and refused addresses;
// the "error: " prefix tells them apart.
std::string normalized(std::string_view text) {
  auto r = normalize_server_url(text);
  return r ? *r : "error: " + r.error().render();
}

TEST(ServerAddress, NormalisesOrRefuses) {
  const std::string scheme = "error: 서버 주소는 http:// 나 https:// 로 시작해야 합니다: ";
  const std::string bad = "error: 서버 주소가 올바르지 않습니다: ";
  const std::pair<const char*, std::string> cases[] = {
      {"example.com/", "https://example.com"},
      {"  http://10.0.0.5:8080//  ", "http://10.0.0.5:8080"},
      {"\u3000https://host/base/\n", "https://host/base"},
      {"https://host:8443/a/b", "https://host:8443/a/b"},
      {"https://user@host", bad + "https://user@host"},
      {"host/#frag", bad + "https://host/#frag"},
      {"https://host/?q=1", bad + "https://host/?q=1"},
      {"ftp://host/", scheme + "ftp://host"},
      {"HTTPS://host", scheme + "HTTPS://host"},
      {"Http://host", scheme + "Http://host"},
      {"", scheme},
      {"  / ", scheme},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(normalized(in), want) << in;
    if (!want.starts_with("error")) {
      // Normalising twice must change nothing, because an address saved in the server file is
      // normalised again when it is read.
      EXPECT_EQ(normalized(want), want) << "again: " << in;
    }
  }
}

TEST(ServerAddress, LoopbackAndPlainHttpRule) {
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost:8080", true},
      {"http://LOCALHOST", true},
      {"http://127.0.0.1/base", true},
      {"http://[::1]:3000", true},
      {"http://[::1", true},
      {"http://::1", false},
      {"http://127.0.0.2", false},
      {"http://localhost.evil.com", false},
      {"https://localhost", false},
      {"http://", false},
      {"http:///x", false},
  };
  for (const auto& [address, loopback] : cases)
    EXPECT_EQ(is_loopback_url(address), loopback) << address;

  EXPECT_TRUE(check_plain_http("https://localhost", false).has_value());
  EXPECT_TRUE(check_plain_http("http://localhost:1", false).has_value());
  const auto refused = check_plain_http("http://10.0.0.5", false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(),
            "http://10.0.0.5 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
            "전송됩니다. https 주소를 사용하거나, 위험을 감수하고 사용하려면 `orvo login "
            "http://10.0.0.5 --insecure-http` 로 로그인하십시오.");
  // Capturing starts after the refused call, so the text compared is the output of the accepted
  // call alone.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(check_plain_http("http://10.0.0.5", true).has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "경고: http://10.0.0.5 는 암호화되지 않은 http 입니다. 비밀번호·명령·출력이 평문으로 "
            "전송됩니다.\n");
}

TEST(ServerAddress, OriginIsSchemeAndHost) {
  EXPECT_EQ(origin_of("https://host:8443/base/x"), "https://host:8443");
  EXPECT_EQ(origin_of("http://127.0.0.1:3000"), "http://127.0.0.1:3000");
  EXPECT_EQ(origin_of("host/path"), "http://host");
}

class ResolveServer : public testing::Test {
 protected:
  TempDir dir;
  // Has to be declared after dir, whose path its initialiser reads. ORVO_SERVER is cleared so that
  // a value from the outside cannot outrank the server file.
  ScopedEnv env{{{"ORVO_CONFIG_DIR", dir.path()}, {"ORVO_SERVER", std::nullopt}}};
  void server_file(const std::string& content) { dir.write("server", content); }
};

TEST_F(ResolveServer, EnvironmentThenServerFileThenDefault) {
  EXPECT_EQ(resolve_server(), default_server());
  ASSERT_TRUE(default_server().has_value());
  // A build whose default server is not https fails here.
  EXPECT_TRUE(default_server()->starts_with("https://"));

  server_file("");
  EXPECT_EQ(resolve_server(), default_server());
  server_file("http://127.0.0.1:9/\r\nsecond\n");
  EXPECT_EQ(resolve_server(), "http://127.0.0.1:9");
  // The file is not empty, so it is the chosen source, and its blank first line gives none;
  // neither the second line nor the default is tried.
  server_file("\nhttps://second-line.example\n");
  EXPECT_EQ(resolve_server(), std::nullopt);
  server_file("https://" + std::string(505, 'a'));  // 513 bytes
  EXPECT_EQ(resolve_server(), std::nullopt);
  server_file("file.example");
  EXPECT_EQ(resolve_server(), "https://file.example");

  {
    // The blank variable counts as unset, so the answer comes from the file written just above.
    ScopedEnv blank(ScopedEnv::Values{{"ORVO_SERVER", " \t"}});
    EXPECT_EQ(resolve_server(), "https://file.example");
  }
  {
    // This value is not blank, so it decides alone, and the usable address in the file is not
    // consulted.
    ScopedEnv ftp(ScopedEnv::Values{{"ORVO_SERVER", "ftp://env.example"}});
    EXPECT_EQ(resolve_server(), std::nullopt);
  }
  {
    // The scheme takes 8 bytes, and 8 + 504 is 512, the longest length accepted. The next block
    // has one byte more and gives none.
    ScopedEnv at_limit(ScopedEnv::Values{{"ORVO_SERVER", "https://" + std::string(504, 'e')}});
    EXPECT_EQ(resolve_server(), "https://" + std::string(504, 'e'));
  }
  {
    ScopedEnv too_long(ScopedEnv::Values{{"ORVO_SERVER", "https://" + std::string(505, 'e')}});
    EXPECT_EQ(resolve_server(), std::nullopt);
  }
}

TEST_F(ResolveServer, ServerFileIsWrittenWithALineFeed) {
  write_server_file("https://kept.example");
  EXPECT_EQ(testing_support::read_file(server_file_path()), "https://kept.example\n");
  EXPECT_EQ(resolve_server(), "https://kept.example");
}

class SessionStore : public testing::Test {
 protected:
  TempDir dir;
  // This folder does not exist yet, so the first save also shows that it gets created.
  ScopedEnv env{{{"ORVO_CONFIG_DIR", dir.path() + "/config"}}};
};

TEST_F(SessionStore, SavedTextKeepsDeclarationOrderAndLoadsBack) {
  // The quotes in the user name check that the writer escapes them and the reader restores them.
  Session s{"https://srv.example", "orvo_session=abc", "kim \"k\"", 1700000000, true, "pc-1"};
  ASSERT_TRUE(save_session(s).has_value());
  EXPECT_EQ(session_path(), dir.path() + "/config/session.json");
  // The exact comparison fixes the field order, the two-space indent and the absence of a final
  // line feed.
  EXPECT_EQ(testing_support::read_file(session_path()),
            "{\n"
            "  \"server\": \"https://srv.example\",\n"
            "  \"cookie\": \"orvo_session=abc\",\n"
            "  \"user\": \"kim \\\"k\\\"\",\n"
            "  \"saved_at\": 1700000000,\n"
            "  \"insecure\": true,\n"
            "  \"device\": \"pc-1\"\n"
            "}");
  // Only the owner may read or write the file, since it holds the session cookie.
  EXPECT_EQ(os::read_file_mode(session_path()), 0600u);
  EXPECT_EQ(load_session(), s);

  s.device.reset();
  s.insecure = false;
  ASSERT_TRUE(save_session(s).has_value());
  const std::string text = testing_support::read_file(session_path());
  // An unset device is written as null and not left out; the line feed and brace in the pattern
  // show that it is still the last field.
  EXPECT_NE(text.find("\"device\": null\n}"), std::string::npos) << text;
  EXPECT_EQ(load_session(), s);
  // Only the session file itself is in the folder: the temporary file is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "/config"),
                          std::filesystem::directory_iterator()),
            1);

  delete_session();
  EXPECT_EQ(load_session(), std::nullopt);
  delete_session();  // a missing file is no failure
}

TEST_F(SessionStore, ReadingAcceptsOrderAndArraysAndRefusesTheRest) {
  // Each session builds on the one before, so the three differ only in insecure and device.
  const Session base{"https://s", "orvo_session=c", "u", 5, false, std::nullopt};
  Session with_flag = base;
  with_flag.insecure = true;
  Session with_device = with_flag;
  with_device.device = "d";
  // Objects may list members in any order and carry unknown ones such as "extra". Arrays need 4 to
  // 6 elements, as only the last two fields have defaults: 3 lack saved_at and 7 are one too many.
  // saved_at must be an unsigned whole number, so -1, 1.5 and "5" are refused, and so is text
  // after the closing brace.
  const std::pair<const char*, std::optional<Session>> cases[] = {
      {R"({"user":"u","saved_at":5,"cookie":"orvo_session=c","server":"https://s"})", base},
      {R"({"server":"https://s","cookie":"orvo_session=c","user":"u","saved_at":5,
           "insecure":true,"device":"d","extra":[1]})",
       with_device},
      {R"({"server":"https://s","cookie":"orvo_session=c","user":"u","saved_at":5,
           "device":null})",
       base},
      {R"(["https://s","orvo_session=c","u",5])", base},
      {R"(["https://s","orvo_session=c","u",5,true])", with_flag},
      {R"(["https://s","orvo_session=c","u",5,true,"d"])", with_device},
      {R"(["https://s","orvo_session=c","u"])", std::nullopt},
      {R"(["https://s","orvo_session=c","u",5,true,"d",1])", std::nullopt},
      {R"({"server":"https://s","cookie":"orvo_session=c","user":"u"})", std::nullopt},
      {R"({"server":"https://s","cookie":"c","user":"u","saved_at":-1})", std::nullopt},
      {R"({"server":"https://s","cookie":"c","user":"u","saved_at":1.5})", std::nullopt},
      {R"({"server":"https://s","cookie":"c","user":"u","saved_at":"5"})", std::nullopt},
      {R"({"server":"https://s","server":"https://t","cookie":"c","user":"u","saved_at":5})",
       std::nullopt},
      {R"({"server":"https://s","cookie":"c","user":"u","saved_at":5} x)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    std::filesystem::create_directories(dir.path() + "/config");
    dir.write("config/session.json", text);
    EXPECT_EQ(load_session(), want) << text;
    // A file that does not load is left as it was.
    EXPECT_EQ(testing_support::read_file(session_path()), text);
  }
}

TEST_F(SessionStore, FailedSaveSaysWhy) {
  // A folder in the file's place cannot be replaced.
  dir.write("config/session.json/inside", "x");
  const auto r = save_session({"https://s", "orvo_session=c", "u", 5, false, std::nullopt});
  ASSERT_FALSE(r.has_value());
  // Only the start is compared, because what follows the colon is the reason reported by the
  // failed write.
  EXPECT_TRUE(r.error().render().starts_with("세션을 저장하지 못했습니다: ")) << r.error().render();
  EXPECT_TRUE(std::filesystem::is_directory(session_path()));
}

}  // namespace
}  // namespace orvo::client
