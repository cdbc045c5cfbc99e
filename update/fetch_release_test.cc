/*
 * Runs the release check against a local test server whose answer each test sets, then looks at
 * the outcome and at the request the server saw. The fixture plays a client of version 0.9.8, so
 * the versions in the answers are newer, equal or older than that. Further tests cover the list of
 * names, the query's clean-up, the notice at chat start and the runner count.
 */
#include "update/fetch_release.h"

#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <sstream>

#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace orvo::update {
namespace {

using testing_support::json_answer;
using testing_support::TestServer;

const std::string kHash(64, 'b');

// A newer record with a malformed hash such as "xyz" still parses but is refused by check_release,
// which separates that error from an unreadable record.
std::string release_json(const std::string& version, const std::string& sha = kHash) {
  return R"({"version":")" + version +
         R"(","file":"orvo-linux-x86_64.tar.gz","size":10,"sha256":")" + sha +
         R"(","changes":[{"kind":"feat","text":"새 화면"}]})";
}

class FetchRelease : public testing::Test {
 protected:
  TestServer server;
  // Declared after the server, because its initializer needs the server's address.
  client::Client client = client::new_client(server.url(), "orvo_session=tok", 15).value();

  // Sets the answer anew on each call, so a loop can run a whole table against one server.
  Result<ReleaseCheck> check(const std::string& answer, int status = 200) {
    server.on("GET", "/api/clients/latest", json_answer(answer, status));
    return fetch_release(client, "0.9.8");
  }
};

// The release file for the processor this test runs on, as the server names
// them.
std::string this_computers_file() {
  utsname u{};
  EXPECT_EQ(uname(&u), 0);
  const std::string machine = u.machine;
  // The kernel says "aarch64" where the release's file name has "arm64"; another machine word,
  // such as "x86_64", goes in unchanged.
  return "orvo-linux-" + (machine == "aarch64" ? std::string("arm64") : machine) + ".tar.gz";
}

TEST_F(FetchRelease, AsksForThisComputersFile) {
  auto r = check(R"({"release":)" + release_json("0.9.9") + "}");
  ASSERT_TRUE(r.has_value()) << r.error().render();
  const auto* release = std::get_if<remote::wire::Release>(&*r);
  ASSERT_NE(release, nullptr);
  EXPECT_EQ(release->version, "0.9.9");
  ASSERT_EQ(release->changes.size(), 1u);
  const auto seen = server.requests("GET", "/api/clients/latest");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/clients/latest?file=" + this_computers_file() + "&current=0.9.8");
  EXPECT_EQ(seen[0].header("Cookie"), "orvo_session=tok");
}

TEST_F(FetchRelease, OutcomesOfTheAnswer) {
  struct Case {
    std::string answer;
    // The numbers are positions in the ReleaseCheck variant and are compared with index(), so
    // reordering its alternatives breaks this table.
    int kind;  // 0 UpToDate, 1 NoAsset
    std::optional<std::string> version = std::nullopt;
  };
  // A null record and a missing one are treated alike, and "version" then decides: "0.9.9" is
  // newer than 0.9.8 and gives NoAsset, while "0.9.8" or the number 7 gives UpToDate. "garbage"
  // does not count as newer, so that record is never checked.
  const Case cases[] = {
      {R"({"release":null,"version":"0.9.9"})", 1, "0.9.9"},
      {R"({"release":null,"version":"0.9.8"})", 0},
      {R"({"version":7})", 0},
      {R"({})", 0},
      {R"("not an object")", 0},
      // The same version is up to date even when its record would be refused.
      {R"({"release":)" + release_json("0.9.8", "zz") + "}", 0},
      {R"({"release":)" + release_json("0.9.7") + "}", 0},
      {R"({"release":)" + release_json("garbage") + "}", 0},
  };
  for (const Case& c : cases) {
    auto r = check(c.answer);
    ASSERT_TRUE(r.has_value()) << c.answer << ": " << r.error().render();
    ASSERT_EQ(static_cast<int>(r->index()), c.kind) << c.answer;
    if (c.kind == 1) {
      EXPECT_EQ(std::get<NoAsset>(*r).version, c.version);
    }
  }
}

TEST_F(FetchRelease, FailuresCarryTheirTexts) {
  struct Case {
    std::string answer;
    int status;
    std::string error;
  };
  // The cases fail at three different steps: the first two records cannot be read, the third is
  // read but refused for its hash, and the last two stop at the response status.
  const Case cases[] = {
      {R"({"release":{"version":"1.0"}})", 200, "서버의 업데이트 정보를 읽지 못했습니다"},
      {R"({"release":[1,2]})", 200, "서버의 업데이트 정보를 읽지 못했습니다"},
      {R"({"release":)" + release_json("1.0", "xyz") + "}", 200,
       "서버가 SHA-256 값을 제공하지 않았거나 서버 폴더의 해시 목록과 파일이 일치하지 않아 "
       "업데이트하지 않았습니다. 관리자에게 문의하십시오."},
      {R"({"error":"점검 중"})", 503, "점검 중"},
      {"{}", 401, "로그인이 필요합니다. `orvo login <서버 주소>` 로 다시 로그인하십시오."},
  };
  for (const Case& c : cases) {
    auto r = check(c.answer, c.status);
    ASSERT_FALSE(r.has_value()) << c.answer;
    EXPECT_EQ(r.error().render(), c.error);
  }
}

TEST_F(FetchRelease, ArrayFormOfTheRecord) {
  // The fields go by position here: version, file, size, hash, changes. The 5 in third place must
  // come out as the size.
  auto r = check(R"({"release":["1.0","orvo-linux-x86_64.tar.gz",5,")" + kHash + R"(",[]]})");
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(std::get<remote::wire::Release>(*r).size, 5u);
}

TEST_F(FetchRelease, NoNamesMeansNoRequest) {
  auto r = fetch_release_named(client, {}, "0.9.8");
  ASSERT_TRUE(r.has_value());
  // No version is named, since the server was not asked for one.
  EXPECT_FALSE(std::get<NoAsset>(*r).version.has_value());
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(FetchRelease, CurrentVersionIsSentQuerySafe) {
  server.on("GET", "/api/clients/latest", json_answer("{}"));
  // Covers the comma between names and the reduced version at once: the space, "&", "=", "/" and
  // "é" vanish, while "+" is sent as it stands.
  ASSERT_TRUE(fetch_release_named(client, {"orvo-a", "orvo-b"}, "1.0 +b&x=y/é_-").has_value());
  EXPECT_EQ(server.requests()[0].target,
            "/api/clients/latest?file=orvo-a,orvo-b&current=1.0+bxy_-");
}

TEST_F(FetchRelease, NoticeAtChatStartOncePerVersion) {
  testing_support::TempDir config;
  // The configuration folder is a temporary one, so a notice remembered on this machine cannot
  // silence the first call.
  testing_support::ScopedEnv env({{"ORVO_CONFIG_DIR", config.path()}});
  server.on("GET", "/api/clients/latest",
            json_answer(R"({"release":)" + release_json("9.9.9") + "}"));
  std::ostringstream first, second;
  check_on_chat_start(client, first);
  check_on_chat_start(client, second);
  EXPECT_EQ(first.str(),
            "새 버전(9.9.9)이 있습니다. 현재 버전은 0.9.8입니다.\n"
            "새 기능: 새 화면\n"
            "업데이트하려면 대화에서 /update, 터미널에서 orvo update 를 입력합니다.\n"
            "다운로드 페이지: " +
                server.url() +
                "/site/download\n"
                "나중에 해도 됩니다. 이 안내는 같은 버전에 다시 표시하지 않습니다.\n");
  EXPECT_EQ(second.str(), "");
  // Both calls reached the server: the repeated notice is held back after the answer, not by
  // leaving out the request.
  EXPECT_EQ(server.count("GET", "/api/clients/latest"), 2u);

  // The status error ends the check before a version is looked at, so this silence has another
  // cause than the one above.
  server.on("GET", "/api/clients/latest", json_answer("{}", 500));
  std::ostringstream failed;
  check_on_chat_start(client, failed);
  EXPECT_EQ(failed.str(), "") << "a failed check stays quiet";
}

TEST_F(FetchRelease, RunnerTurns) {
  server.on("GET", "/api/clients/latest", json_answer(R"({"runner_turns":3})"));
  // "pc 1" loses its space and the other two names reduce to nothing, so one name is sent.
  EXPECT_EQ(fetch_runner_turns(client, {"pc 1", "", "!!"}), 3u);
  EXPECT_EQ(server.requests()[0].target, "/api/clients/latest?runners=pc1");
  // With no usable name left the function returns before asking, and the request count stays at
  // one.
  EXPECT_EQ(fetch_runner_turns(client, {"", "//"}), std::nullopt);
  EXPECT_EQ(server.requests().size(), 1u);
  // A negative count is a valid number in JSON but not an unsigned one, so it gives none instead
  // of wrapping to a huge value.
  server.on("GET", "/api/clients/latest", json_answer(R"({"runner_turns":-1})"));
  EXPECT_EQ(fetch_runner_turns(client, {"pc"}), std::nullopt);
}

}  // namespace
}  // namespace orvo::update
