/*
 * Runs both download functions against a local test server and checks the returned value or error
 * together with what is left in the target's folder. The fixture gives each file test its own
 * server, folder and client, so a directory listing shows exactly what the download left behind.
 * Sizes sit on a limit or one byte past it, where an off-by-one would show.
 */
#include "client/download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "os/test_env.h"
#include "testing/process.h"
#include "testing/server.h"

namespace orvo::client {
namespace {

namespace fs = std::filesystem;
using testing_support::Answer;
using testing_support::TempDir;
using testing_support::TestServer;

constexpr uint64_t kTenMiB = 10u << 20;

Answer bytes_answer(size_t n, int status = 200) {
  Answer a;
  a.status = status;
  a.content_type = "application/octet-stream";
  a.body.assign(n, 'z');
  return a;
}

// Sorted because directory iteration has no fixed order.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The order of the fields matters: client needs the server's address and target needs the folder,
// so both must be built first.
class DownloadToFile : public testing::Test {
 protected:
  TestServer server;
  TempDir dir;
  Client client = *new_client(server.url(), "orvo_session=c", 60);
  std::string target = dir.file("orvo.tar.gz");

  Result<uint64_t> download(std::string_view path, uint64_t limit = kTenMiB) {
    return download_to_file(client, path, target, limit);
  }
};

TEST_F(DownloadToFile, WritesUpToTheLimitThroughATemporaryName) {
  server.on("GET", "/api/clients/download/exact", bytes_answer(kTenMiB));
  server.on("GET", "/api/clients/download/over", bytes_answer(kTenMiB + 1));
  // An old target shows that a refused download leaves the existing file untouched, while the
  // accepted one below replaces it.
  dir.write("orvo.tar.gz", "old");

  const auto over = download("/api/clients/download/over");
  ASSERT_FALSE(over.has_value());
  // The message divides the limit by 1048576, so 10485760 bytes read as 10MB.
  EXPECT_EQ(over.error().render(), "파일이 너무 큽니다(10MB 까지)");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"orvo.tar.gz"}));
  EXPECT_EQ(testing_support::read_file(target), "old");

  const auto exact = download("/api/clients/download/exact");
  ASSERT_TRUE(exact.has_value()) << exact.error().render();
  EXPECT_EQ(*exact, kTenMiB);
  EXPECT_EQ(fs::file_size(target), kTenMiB);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"orvo.tar.gz"}));
  const auto seen = server.requests("GET", "/api/clients/download/exact");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Origin"), server.url());
  EXPECT_EQ(seen[0].header("Cookie"), "orvo_session=c");
}

TEST_F(DownloadToFile, BodyPastTheAnnouncedSizeIsRefused) {
  server.on("GET", "/api/f", bytes_answer(1000));
  // The body is 1000 bytes throughout. Announced 1000 passes because a piece may fill the
  // remaining room exactly; 999 fails at the piece that holds the last byte.
  const struct {
    uint64_t announced;
    std::string error;  // empty: the whole body is written
  } cases[] = {
      {1000, ""},
      {999, "받은 파일이 서버가 알려 준 크기(999 바이트)보다 커서 받기를 멈췄습니다"},
      {1, "받은 파일이 서버가 알려 준 크기(1 바이트)보다 커서 받기를 멈췄습니다"},
      // A shorter body is for the caller's check of size and hash.
      {1001, ""},
  };
  for (const auto& c : cases) {
    // Clears the file of the previous case, so that an empty folder below proves that neither a
    // target nor a temporary file was left.
    fs::remove(target);
    const auto r = download_to_file(client, "/api/f", target, kTenMiB, c.announced);
    EXPECT_EQ(r ? "" : r.error().render(), c.error) << c.announced;
    if (c.error.empty()) {
      EXPECT_EQ(r, 1000u);
      EXPECT_EQ(fs::file_size(target), 1000u);
    } else {
      EXPECT_TRUE(names_in(dir.path()).empty()) << c.announced;
    }
  }
}

TEST_F(DownloadToFile, StaleTemporaryFileMovesToTheNextName) {
  server.on("GET", "/api/f", bytes_answer(100));
  const std::string stale = download_temp_path(target, 0);
  EXPECT_EQ(stale, dir.file(".orvo.tar.gz." + std::to_string(getpid()) + ".part"));
  EXPECT_EQ(download_temp_path(target, 1),
            dir.file(".orvo.tar.gz." + std::to_string(getpid()) + "-1.part"));
  // Takes the name of try 0. The download has to move on to try 1 and leave this content alone.
  dir.write(fs::path(stale).filename().string(), "someone else's");

  ASSERT_EQ(download("/api/f"), 100u);
  EXPECT_EQ(fs::file_size(target), 100u);
  EXPECT_EQ(testing_support::read_file(stale), "someone else's");
  // The second name was used for writing, then renamed to the target, so it is gone as well.
  EXPECT_FALSE(fs::exists(download_temp_path(target, 1)));
}

// The failures come from different stages: 204 and 404 are turned down at the head, before a file
// is opened; "/files/x" is refused before a request is sent; the cut answer fails in the transfer.
// Its wording is not compared, only that the download fails and the folder stays empty.
TEST_F(DownloadToFile, RefusesWithoutCreatingAnything) {
  server.on("GET", "/api/no-content", testing_support::empty_answer(204));
  server.on("GET", "/api/cut", testing_support::cut_answer(std::string(5000, 'x'), 1000));
  struct Case {
    const char* path;
    const char* error;  // empty: only the start is checked
  };
  for (const Case& c : {Case{"/api/no-content", "다운로드하지 못했습니다(응답 코드 204)"},
                        Case{"/api/missing", "다운로드하지 못했습니다(응답 코드 404)"},
                        Case{"/files/x", "보낼 수 없는 주소입니다"}, Case{"/api/cut", ""}}) {
    const auto r = download(c.path);
    ASSERT_FALSE(r.has_value()) << c.path;
    if (*c.error) {
      EXPECT_EQ(r.error().render(), c.error);
    }
    EXPECT_TRUE(names_in(dir.path()).empty()) << c.path;
  }
}

TEST_F(DownloadToFile, FailedRenameKeepsTheTemporaryFile) {
  server.on("GET", "/api/f", bytes_answer(10));
  // A file cannot be renamed over a directory, which makes the last step fail after the whole body
  // was written.
  fs::create_directories(target + "/inside");
  const auto r = download("/api/f");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().render().starts_with("저장한 파일의 이름을 바꾸지 못했습니다: "))
      << r.error().render();
  // All 10 bytes are still there under the temporary name, because commit() forgets the name
  // before it reports the error and the destructor then has nothing to unlink.
  EXPECT_EQ(fs::file_size(download_temp_path(target, 0)), 10u);
}

TEST(DownloadBytes, AcceptsAnySuccessUpToFiftyMiB) {
  TestServer server;
  server.on("GET", "/api/artifacts/1", bytes_answer(3));
  server.on("GET", "/api/artifacts/2", testing_support::empty_answer(204));
  // One byte past the limit, 52428801 in all, so the reader must stop the transfer.
  server.on("GET", "/api/artifacts/3", bytes_answer(kDownloadBytesLimit + 1));
  server.on("GET", "/api/artifacts/4", bytes_answer(3, 500));
  const Client c = *new_client(server.url(), "orvo_session=c", 60);
  EXPECT_EQ(download_bytes(c, "/api/artifacts/1"), "zzz");
  // 204 counts as success here and gives an empty string, while download_to_file refuses it.
  EXPECT_EQ(download_bytes(c, "/api/artifacts/2"), "");
  EXPECT_FALSE(download_bytes(c, "/api/artifacts/3").has_value());
  EXPECT_EQ(download_bytes(c, "/api/artifacts/4").error().render(),
            "다운로드하지 못했습니다(응답 코드 500)");
  const auto seen = server.requests("GET", "/api/artifacts/1");
  ASSERT_EQ(seen.size(), 1u);
  // Downloads into memory go without an Origin header, unlike those into a file, though both carry
  // the session cookie.
  EXPECT_FALSE(seen[0].has_header("Origin"));
  EXPECT_EQ(seen[0].header("Cookie"), "orvo_session=c");
}

}  // namespace
}  // namespace orvo::client
