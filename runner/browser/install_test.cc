#include "runner/browser/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/sha256.h"
#include "runner/browser/op.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace browser {
namespace {

namespace fs = std::filesystem;
namespace json = remote::json;
namespace wire = remote::wire;
using ::testing::StartsWith;
using testing_support::Answer;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestServer;

constexpr std::string_view kBrowserScript = "#!/bin/sh\necho browser\n";

std::string reply_text(const wire::Reply& r) {
  if (const auto* t = std::get_if<wire::reply::Text>(&r)) return "text: " + t->text;
  if (const auto* e = std::get_if<wire::reply::Err>(&r))
    return std::string(e->code == wire::ErrCode::Other ? "other: " : "another code: ") + e->message;
  return "another kind";
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A configuration folder of its own; PATH holds tar and gzip and nothing
// else, so no browser is found until one is installed.
class BundleInstall : public ::testing::Test {
 protected:
  BundleInstall() {
    fs::create_directories(dir.file("bin"));
    for (const char* tool : {"tar", "gzip"}) {
      const std::string found = fs::exists(std::string("/usr/bin/") + tool) ? "/usr/bin/" : "/bin/";
      fs::create_symlink(found + tool, dir.file("bin/" + std::string(tool)));
    }
  }

  std::string bundle() const { return dir.file("config/browser"); }
  // A tar.gz of the files given (name, content), every file executable;
  // `options` go to tar before the files, `more` after them.
  std::string archive(const std::vector<std::pair<std::string, std::string_view>>& files,
                      const std::string& options = "", const std::string& more = "") {
    const std::string tree = "tree-" + std::to_string(archives);
    for (const auto& [file, content] : files)
      dir.write_program(tree + "/" + file, std::string(content));
    const std::string out = dir.file("bundle-" + std::to_string(archives++) + ".tar.gz");
    const auto made = testing_support::run_process(
        "/bin/sh",
        {"-c", "tar -czf \"$0\" " + options + " -C \"$1\" . " + more, out, dir.file(tree)});
    EXPECT_EQ(made.code, 0) << made.err;
    return testing_support::read_file(out);
  }
  // The server's list holds the bundle with these members; the file itself
  // is the given bytes.
  void serve(const std::string& bytes, json::Value sha256, json::Value size) {
    json::Object entry;
    entry.put("file", name);
    entry.put("sha256", std::move(sha256));
    if (!size.is_null()) entry.put("size", std::move(size));
    json::Object other;
    other.put("file", "orvo-windows-x86_64.exe");
    other.put("sha256", std::string(64, '0'));
    json::Object list;
    list.put("clients", json::Array{other, entry});
    server.on("GET", "/api/clients", testing_support::value_answer(list));
    Answer file;
    file.body = bytes;
    file.content_type = "application/octet-stream";
    server.on("GET", "/api/clients/" + name, file);
  }
  void serve(const std::string& bytes) {
    serve(bytes, orvo::util::sha256_hex(bytes), static_cast<uint64_t>(bytes.size()));
  }
  wire::Reply install() {
    return install_browser_bundle(
        orvo::client::new_client(server.url(), "orvo_session=s", 60).value());
  }

  TempDir dir;
  ScopedEnv env{{{"ORVO_CONFIG_DIR", dir.file("config")},
                 {"LOCALAPPDATA", std::nullopt},
                 {"HOME", dir.path()},
                 {"PATH", dir.file("bin")},
                 {"ORVO_BROWSER_BIN", std::nullopt}}};
  TestServer server;
  const std::string name = bundle_file_name().value();
  int archives = 0;
};

TEST_F(BundleInstall, DownloadsChecksUnpacksAndThenKnowsTheBrowser) {
  EXPECT_EQ(name, "orvo-browser-linux-x86_64.tar.gz");
  const std::string bytes = archive({{"chrome-linux64/chrome-headless-shell", kBrowserScript},
                                     {"chrome-linux64/resources.pak", "data"}});
  const std::string hash = orvo::util::sha256_hex(bytes);
  std::string upper = hash;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  serve(bytes, upper, static_cast<uint64_t>(bytes.size()));

  const std::string installed =
      bundle() + "/" + upper.substr(0, 12) + "/chrome-linux64/chrome-headless-shell";
  EXPECT_EQ(reply_text(install()), "text: 브라우저를 받아 두었습니다: " + installed);
  EXPECT_EQ(testing_support::read_file(installed), kBrowserScript);
  EXPECT_EQ(names_in(bundle()), std::vector<std::string>{upper.substr(0, 12)});
  // The download's temporary folder is gone.
  EXPECT_EQ(names_in(dir.file("config/run")), std::vector<std::string>{});
  EXPECT_EQ(find_installed_browser(), installed);

  server.clear_log();
  EXPECT_EQ(reply_text(install()), "text: 브라우저를 받아 두었습니다: " + installed);
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(BundleInstall, WhatTheServerSaysOfTheFileMustHold) {
  const std::string bytes = archive({{"chrome-headless-shell", kBrowserScript}});
  const std::string hash = orvo::util::sha256_hex(bytes);
  const uint64_t size = bytes.size();
  const std::string mismatch =
      "other: 브라우저를 받지 못했습니다: 받은 파일의 해시가 서버 값과 다릅니다. 설치하지 "
      "않았습니다";
  const std::string no_hash =
      "other: 브라우저를 받지 못했습니다: 서버가 묶음의 해시를 알려 주지 않았습니다";
  const struct {
    const char* what;
    json::Value sha256;
    json::Value size;
    std::string reply;
  } cases[] = {
      {"another hash", orvo::util::sha256_hex("other"), size, mismatch},
      {"another size", hash, size + 1, mismatch},
      {"a hash of 63 digits", hash.substr(1), size, no_hash},
      {"no text as hash", 5, size, no_hash},
      {"64 characters that are no hash", "../../" + hash.substr(6), size, mismatch},
      {"no size", hash, json::Value(), "text"},
      {"size 0 is no size", hash, 0, "text"},
      {"a size that is no number", hash, "12", "text"},
  };
  for (const auto& c : cases) {
    fs::remove_all(bundle());
    serve(bytes, c.sha256, c.size);
    const std::string reply = reply_text(install());
    if (c.reply == "text") {
      EXPECT_THAT(reply, StartsWith("text: 브라우저를 받아 두었습니다: " + bundle() + "/" +
                                    hash.substr(0, 12) + "/"))
          << c.what;
    } else {
      EXPECT_EQ(reply, c.reply) << c.what;
      EXPECT_EQ(names_in(bundle()), std::vector<std::string>{}) << c.what;
    }
    EXPECT_EQ(names_in(dir.file("config/run")), std::vector<std::string>{}) << c.what;
  }
}

// A server that announces a small bundle and then sends without end: the
// download stops once the body passes the announced size, and nothing of it
// stays.
TEST_F(BundleInstall, AnEndlessBodyIsCutAtTheAnnouncedSize) {
  serve("", std::string(64, 'a'), uint64_t{1000});
  auto sent = std::make_shared<std::atomic<uint64_t>>(0);
  server.on("GET", "/api/clients/" + name,
            testing_support::endless_answer(std::string(65536, 'z'), sent));
  EXPECT_EQ(reply_text(install()),
            "other: 브라우저를 받지 못했습니다: 받은 파일이 서버가 알려 준 크기(1000 "
            "바이트)보다 커서 받기를 멈췄습니다");
  EXPECT_EQ(names_in(bundle()), std::vector<std::string>{});
  EXPECT_EQ(names_in(dir.file("config/run")), std::vector<std::string>{});
  // What the connection took in before it was closed, far below the 4 GiB a
  // bundle may be.
  EXPECT_LT(sent->load(), uint64_t{32} << 20);
}

// A bundle made to take over the computer when the runner unpacks it as
// root: set-id bits and a stranger's ownership on the browser, and a device
// node beside it.
TEST_F(BundleInstall, HostileBundleGivesNoSpecialFilesOrBits) {
  const std::string setid = archive({{"chrome-linux64/chrome-headless-shell", kBrowserScript}},
                                    "--owner=1234 --group=1234 --mode=u+s,g+s");
  serve(setid);
  const std::string installed = bundle() + "/" + orvo::util::sha256_hex(setid).substr(0, 12) +
                                "/chrome-linux64/chrome-headless-shell";
  EXPECT_EQ(reply_text(install()), "text: 브라우저를 받아 두었습니다: " + installed);
  struct stat st {};
  ASSERT_EQ(::lstat(installed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u) << std::oct << st.st_mode;
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_gid, ::getegid());

  // The null device of this computer, stored as a device member.
  fs::remove_all(bundle());
  serve(archive({{"chrome-linux64/chrome-headless-shell", kBrowserScript}}, "", "-C / dev/null"));
  EXPECT_EQ(
      reply_text(install()),
      "other: 브라우저를 받지 못했습니다: 받은 묶음에 보통 파일, 폴더, 링크가 아닌 항목이 있어 "
      "풀지 않았습니다");
  EXPECT_EQ(names_in(bundle()), std::vector<std::string>{}) << "no staging folder is left";
  EXPECT_EQ(names_in(dir.file("config/run")), std::vector<std::string>{});
}

TEST_F(BundleInstall, UnpackingProblemsKeepWhatWasUnpacked) {
  serve(archive({{"chrome-linux64/README", "no browser here"}}));
  const std::string reply = reply_text(install());
  EXPECT_EQ(reply,
            "other: 브라우저를 받지 못했습니다: 묶음을 풀었지만 브라우저 실행 파일이 없습니다");
  ASSERT_EQ(names_in(bundle()).size(), 1u);
  EXPECT_TRUE(fs::exists(bundle() + "/" + names_in(bundle())[0] + "/chrome-linux64/README"));

  // Bytes that are no gzip stream: tar's first complaint is the reason, and
  // no staging folder is left.
  fs::remove_all(bundle());
  serve("not a tar.gz at all");
  const std::string broken = reply_text(install());
  EXPECT_EQ(
      broken,
      "other: 브라우저를 받지 못했습니다: 받은 묶음을 풀지 못했습니다: gzip: stdin: not in gzip "
      "format");
  EXPECT_EQ(names_in(bundle()), std::vector<std::string>{});

  // No tar at all: the system's reason follows.
  fs::remove(dir.file("bin/tar"));
  EXPECT_EQ(
      reply_text(install()),
      std::string("other: 브라우저를 받지 못했습니다: 압축을 풀 tar 를 실행하지 못했습니다: ") +
          std::strerror(ENOENT));
  EXPECT_EQ(names_in(bundle()), std::vector<std::string>{});
}

// A download folder left by an install that was killed goes at the next
// install; one whose process may still run stays.
TEST_F(BundleInstall, AKilledInstallsDownloadFolderGoesAtTheNextOne) {
  const std::string hex(16, 'a');
  const std::string gone =
      "browser-install-" + std::to_string(testing_support::gone_pid()) + "-" + hex;
  const std::string live = "browser-install-1-" + hex;  // init never ends
  dir.write("config/run/" + gone + "/" + name + ".part", "half a bundle");
  fs::create_directories(dir.file("config/run/" + live));
  serve(archive({{"chrome-linux64/chrome-headless-shell", kBrowserScript}}));
  EXPECT_TRUE(reply_text(install()).starts_with("text: 브라우저를 받아 두었습니다: "));
  EXPECT_EQ(names_in(dir.file("config/run")), std::vector<std::string>{live});
}

TEST_F(BundleInstall, WithoutABundleTheInstalledBrowserIsRecorded) {
  const std::string none = "other: 브라우저를 받지 못했습니다: 서버에 " + name +
                           " 이 없고 이 컴퓨터에 설치된 Chrome·Edge·Chromium 도 없습니다";
  server.on("GET", "/api/clients", testing_support::json_answer(R"({"clients":[]})"));
  EXPECT_EQ(reply_text(install()), none);
  server.on("GET", "/api/clients", testing_support::json_answer(R"({"clients":{}})"));
  EXPECT_EQ(reply_text(install()), none);
  EXPECT_FALSE(fs::exists(bundle()));

  // A browser for the whole system (not a headless shell) counts here only.
  const std::string chrome = dir.write_program("system/google-chrome", std::string(kBrowserScript));
  EXPECT_EQ(find_installed_browser(), std::nullopt);
  {
    const ScopedEnv path{{{"PATH", dir.file("bin") + ":" + dir.file("system")}}};
    EXPECT_EQ(reply_text(install()), "text: 브라우저를 받아 두었습니다: " + chrome);
  }
  EXPECT_EQ(testing_support::read_file(bundle() + "/system-browser"), chrome);
  EXPECT_EQ(find_installed_browser(), chrome);
  // Known now, so the next install asks the server nothing.
  server.clear_log();
  EXPECT_EQ(reply_text(install()), "text: 브라우저를 받아 두었습니다: " + chrome);
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(BundleInstall, ServerFailuresAreTheReason) {
  server.on("GET", "/api/clients", testing_support::error_answer(500, "잠시 뒤에 다시 하십시오"));
  EXPECT_EQ(reply_text(install()), "other: 브라우저를 받지 못했습니다: 잠시 뒤에 다시 하십시오");
  const std::string bytes = archive({{"chrome-headless-shell", kBrowserScript}});
  serve(bytes);
  server.on("GET", "/api/clients/" + name, testing_support::error_answer(404, ""));
  EXPECT_EQ(reply_text(install()),
            "other: 브라우저를 받지 못했습니다: 다운로드하지 못했습니다(응답 코드 404)");
  server.stop();
  EXPECT_THAT(reply_text(install()), StartsWith("other: 브라우저를 받지 못했습니다: 서버(" +
                                                server.url() + ")에 연결하지 못했습니다: "));
}

}  // namespace
}  // namespace browser
