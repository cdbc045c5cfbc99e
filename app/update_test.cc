// `orvo update` run as a process against the test server, on a copy of the
// program in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/sha256.h"
#include "client/session.h"
#include "os/program.h"
#include "testing/process.h"
#include "testing/server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::json_answer;
using testing_support::read_file;
using testing_support::TestServer;

const std::string kFile = "orvo-linux-x86_64.tar.gz";

// The tests run a copy of the program, since an update replaces the executable it was started
// from. The built program stays whole and serves as the reference for an unchanged copy.
class UpdateCommand : public testing::Test {
 protected:
  testing_support::TempDir dir;
  TestServer server;
  // Initialized from dir, so it must stay declared after it.
  std::string program = dir.file("bin/orvo");
  std::string archive;
  // The release: a program that answers as orvo does.
  std::string new_program = read_file(testing_support::release_stand_in_path());

  // Packs the new program under the name orvo at the top level of the archive, which is what -C is
  // for, then reads the archive into memory so that offer can serve it and the tests can take its
  // hash and size.
  void SetUp() override {
    config_write_session();
    fs::create_directories(dir.file("bin"));
    fs::copy_file(testing_support::orvo_path(), program);
    dir.write("src/orvo", new_program);
    auto tar = orvo::os::run(orvo::os::Program{
        .path = "tar", .args = {"-czf", dir.file(kFile), "-C", dir.file("src"), "orvo"}});
    ASSERT_TRUE(tar && tar->exit_code == 0);
    archive = read_file(dir.file(kFile));
  }
  void config_write_session() {
    dir.write("config/session.json",
              orvo::client::session_to_text(
                  {server.url(), "orvo_session=tok", "kim", 1700000000, false, std::nullopt}));
  }
  // The archive is served as it is, whatever sha and size claim, so a test can announce a wrong
  // hash. The JSON is joined as plain text with nothing escaped, so version and sha must hold no
  // quotes.
  void offer(const std::string& version, const std::string& sha, uint64_t size) {
    server.on("GET", "/api/clients/latest",
              json_answer(R"({"release":{"version":")" + version + R"(","file":")" + kFile +
                          R"(","size":)" + std::to_string(size) + R"(,"sha256":")" + sha +
                          R"(","changes":[{"kind":"fix","text":"빨라짐"}]}})"));
    testing_support::Answer file;
    file.body = archive;
    file.content_type = "application/gzip";
    server.on("GET", "/api/clients/" + kFile, file);
  }
  testing_support::ProcessResult run(const std::vector<std::string>& args) {
    return run_as(program, args);
  }
  // The path is a parameter so that a shell can be started in the same environment and run the
  // program under a limit.
  testing_support::ProcessResult run_as(const std::string& path,
                                        const std::vector<std::string>& args) {
    testing_support::ProcessOptions o;
    o.env = {{"ORVO_CONFIG_DIR", dir.file("config")},
             {"LOCALAPPDATA", std::nullopt},
             {"HTTP_PROXY", std::nullopt},
             {"http_proxy", std::nullopt},
             {"ALL_PROXY", std::nullopt},
             {"all_proxy", std::nullopt},
             {"HTTPS_PROXY", std::nullopt},
             {"https_proxy", std::nullopt}};
    o.timeout_seconds = 60;
    return testing_support::run_process(path, args, o);
  }
  std::string notice() const {
    return "현재 버전 0.9.8 → 새 버전 1.0.0\n고침: 빨라짐\n"
           "코드 서명이 없는 설치 파일입니다. 서버가 알려 준 SHA-256 값과 일치할 때만 "
           "설치합니다.\n";
  }
};

TEST_F(UpdateCommand, ReplacesTheProgramCopy) {
  const std::string before = read_file(program);
  offer("1.0.0", orvo::util::sha256_hex(archive), archive.size());
  const auto r = run({"update"});  // standard input is no terminal: no question
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, notice() + "다운로드 중: " + kFile + " (" + std::to_string(archive.size()) +
                       " 바이트)\n"
                       "새 버전(1.0.0)으로 바꿨습니다. 다음에 orvo 를 실행하면 새 버전으로 "
                       "뜹니다. (" +
                       program + ")\n");
  // Comparing inside EXPECT_TRUE keeps a failure from printing two whole programs.
  EXPECT_TRUE(read_file(program) == new_program);
  EXPECT_TRUE(read_file(program + ".old") == before) << "the old program waits beside it";
  // Running the replaced file shows that it can still be executed; the new program answers by
  // repeating its arguments.
  const auto again = run({"chat", "-c"});
  EXPECT_EQ(again.out, "stand-in orvo chat -c\n");
}

// A write past the limit fails instead of killing the program.
TEST_F(UpdateCommand, UnderAFileSizeLimitFailsWithTheSystemsReason) {
  offer("1.0.0", orvo::util::sha256_hex(archive), archive.size());
  // 4 blocks of 512 bytes: less than the release.
  ASSERT_GT(archive.size(), 2048u);
  // The shell takes the argument after the script as $0, here the program's path. The limit passes
  // through exec, and because exec replaces the shell, the exit code checked below is the
  // program's own.
  const auto r = run_as("/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" update --yes", program});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, std::string("orvo: 업데이트하지 못했습니다: ") + std::strerror(EFBIG) +
                       " 지금 버전을 그대로 씁니다.\n");
  EXPECT_EQ(read_file(program), read_file(testing_support::orvo_path()));
  EXPECT_EQ(fs::directory_iterator(dir.file("config/run")), fs::directory_iterator())
      << "nothing of the download is left";
}

// What an update that was killed left in the run folders goes at the next
// start of any command; what another update that still runs has there stays.
TEST_F(UpdateCommand, NextStartClearsWhatAKilledUpdateLeft) {
  // The child ends at once and waitpid releases its pid, so that pid stands for a process that is
  // gone, while getpid() is this test, which still runs. _exit leaves the child without running
  // the exit handlers it copied from the parent.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string hex = "0123456789abcdef";
  const std::string killed = "config/run/update-" + std::to_string(gone) + "-" + hex;
  const std::string running = "config/run/update-" + std::to_string(getpid()) + "-" + hex;
  dir.write(killed + "/" + kFile, "half a download");
  dir.write(killed + "/x/orvo", "half an unpacking");
  dir.write(running + "/" + kFile, "a download going on");
  EXPECT_EQ(run({"--version"}).code, 0);
  EXPECT_FALSE(fs::exists(dir.file(killed)));
  EXPECT_TRUE(fs::exists(dir.file(running + "/" + kFile)));
}

TEST_F(UpdateCommand, CheckOnlyAndNothingToDo) {
  offer("1.0.0", orvo::util::sha256_hex(archive), archive.size());
  auto r = run({"update", "--check"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, notice() + "orvo update 로 업데이트합니다.\n");
  // The release on offer could be installed, so a zero count shows that --check itself held back
  // the download.
  EXPECT_EQ(server.count("GET", "/api/clients/" + kFile), 0u);

  struct Case {
    std::string answer;
    std::string out;
  };
  // A null release alone means up to date; a null release beside a version means there is a newer
  // one without a file for this computer. The runs pass --yes, so it is not an unanswered question
  // that stops the update.
  const Case cases[] = {
      {R"({"release":null})", "지금 버전이 최신입니다. (0.9.8)\n"},
      {R"({"release":null,"version":"1.1.0"})",
       "서버에 새 버전(1.1.0)이 올라와 있지만 이 컴퓨터용 파일은 아직 없습니다. 이 컴퓨터용 파일이 "
       "올라온 뒤에 다시 확인하십시오.\n"},
  };
  for (const Case& c : cases) {
    server.on("GET", "/api/clients/latest", json_answer(c.answer));
    r = run({"update", "--yes"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // The copy equals the built program and no .old file stands beside it, so none of the runs above
  // began to swap it.
  EXPECT_EQ(read_file(program), read_file(testing_support::orvo_path()));
  EXPECT_FALSE(fs::exists(program + ".old"));
}

TEST_F(UpdateCommand, HashMismatchFailsAndKeepsTheProgram) {
  // 64 characters is the length of a SHA-256 in hex, so the value has the right form and fails
  // only when it is compared with the hash of the downloaded file.
  offer("1.0.0", std::string(64, 'a'), archive.size());
  const auto r = run({"update", "--yes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "orvo: 업데이트하지 못했습니다: 다운로드한 파일의 SHA-256 이 서버가 알려 준 값과 달라 "
            "바꾸지 않았습니다. 지금 버전을 그대로 씁니다.\n");
  EXPECT_EQ(read_file(program), read_file(testing_support::orvo_path()));
  EXPECT_EQ(fs::directory_iterator(dir.file("bin"))->path().filename(), "orvo");
}

}  // namespace
