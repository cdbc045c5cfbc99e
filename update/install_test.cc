/*
 * Tests the install from its parts up to the whole: hashing, verifying, unpacking, the swap, and
 * then a complete install from a test server. The tests work on real files in temporary folders
 * and compare whole folder listings, so a stray copy or old name shows up as a failure. The Swap
 * fixture uses text files and replaces the program check, the link or the rename to force
 * failures; the Install fixture runs the default steps and therefore needs a real program.
 */
#include "update/install.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/sha256.h"
#include "os/program.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "testing/server.h"

namespace orvo::update {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TestServer;

// The same text is expected for a wrong size and for a wrong hash, as verify_download reports both
// alike.
const std::string kMismatch =
    "다운로드한 파일의 SHA-256 이 서버가 알려 준 값과 달라 바꾸지 않았습니다.";

// A gzip tar archive of the given members of a folder.
std::string make_archive(const std::string& from, const std::vector<std::string>& members,
                         const std::string& archive) {
  // With -C the members are stored relative to the folder, so the archive holds plain "orvo", the
  // name unpack_archive asks for.
  std::vector<std::string> args{"-czf", archive, "-C", from};
  args.insert(args.end(), members.begin(), members.end());
  auto run = os::run(os::Program{.path = "tar", .args = args});
  EXPECT_TRUE(run && run->exit_code == 0) << (run ? run->err : "tar did not start");
  return read_file(archive);
}

// Sorted because a directory iterator gives no fixed order. Names with a leading dot are listed
// too, so a leftover ".orvo.new.{pid}" would be noticed.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Does not follow a symbolic link, and keeps the set-id and sticky bits beside the permissions, so
// an unexpected one fails the comparison.
unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The record agrees with the bytes given. Tests that need a mismatch change a field afterwards or
// serve other bytes.
remote::wire::Release release_for(const std::string& bytes) {
  remote::wire::Release r;
  r.version = "9.9.9";
  r.file = "orvo-linux-x86_64.tar.gz";
  r.size = bytes.size();
  r.sha256 = util::sha256_hex(bytes);
  return r;
}

TEST(Sha256File, HexOfTheContent) {
  TempDir dir;
  const std::string big(200000, 'x');  // more than one read
  EXPECT_EQ(sha256_file_hex(dir.write("abc", "abc")).value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Reading goes in pieces of up to 65536 bytes: three full ones make 196608 and the last holds
  // 3392. The hash built up over them must equal the hash taken in one go.
  EXPECT_EQ(sha256_file_hex(dir.write("big", big)).value(), util::sha256_hex(big));
  EXPECT_FALSE(sha256_file_hex(dir.file("missing")).has_value());
}

TEST(VerifyDownload, SizeAndHashMustBothMatch) {
  TempDir dir;
  const std::string content = "archive bytes";
  std::string upper = util::sha256_hex(content);
  // verify_download lowers the announced digits before comparing, so a hash in capitals must pass
  // as well.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    uint64_t size;
    std::string sha;
    bool ok;
  };
  // Each refused case has one thing wrong: first the size is one too large with the right hash,
  // then the hash is that of other content with the right size.
  const Case cases[] = {
      {content.size(), util::sha256_hex(content), true},
      {content.size(), upper, true},
      {content.size() + 1, util::sha256_hex(content), false},
      {content.size(), util::sha256_hex("other"), false},
  };
  for (const Case& c : cases) {
    // Written again for each case, since a refused file is deleted.
    const std::string file = dir.write("a.tar.gz", content);
    remote::wire::Release announced;
    announced.size = c.size;
    announced.sha256 = c.sha;
    auto r = verify_download(file, announced);
    EXPECT_EQ(r.has_value(), c.ok) << c.sha;
    EXPECT_EQ(fs::exists(file), c.ok) << "a refused file is deleted";
    if (!c.ok) {
      EXPECT_EQ(r.error().render(), kMismatch);
    }
  }
}

TEST(UnpackArchive, TakesOnlyTheNamedRegularFile) {
  TempDir dir;
  dir.write("src/orvo", "#!/bin/sh\n");
  dir.write("src/other", "not wanted");
  make_archive(dir.file("src"), {"orvo", "other"}, dir.file("good.tar.gz"));
  // The target folder does not exist yet; unpacking has to create it with its parent.
  auto path = unpack_archive(dir.file("good.tar.gz"), "orvo", dir.file("x/deep"));
  ASSERT_TRUE(path.has_value()) << path.error().render();
  EXPECT_EQ(*path, dir.file("x/deep/orvo"));
  EXPECT_EQ(read_file(*path), "#!/bin/sh\n");
  // "other" is in the archive too, but only the requested member may reach the folder.
  EXPECT_EQ(names_in(dir.file("x/deep")), std::vector<std::string>{"orvo"});
}

TEST(UnpackArchive, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  // Here the member "orvo" is itself a folder. It unpacks without an error, and the check of the
  // file type afterwards refuses it.
  dir.write("dir/orvo/inside", "x");
  make_archive(dir.file("dir"), {"orvo"}, dir.file("folder.tar.gz"));
  fs::create_directories(dir.file("link"));
  // The link leads to a regular file, so a check that followed links would accept it.
  // unpack_archive uses lstat and sees the link itself.
  fs::create_symlink("/etc/passwd", dir.file("link/orvo"));
  make_archive(dir.file("link"), {"orvo"}, dir.file("link.tar.gz"));
  dir.write("none/else", "x");
  make_archive(dir.file("none"), {"else"}, dir.file("none.tar.gz"));
  dir.write("broken.tar.gz", "not an archive at all");
  // The member's name is what tar reports missing.
  auto missing = unpack_archive(dir.file("none.tar.gz"), "orvo", dir.file("out-missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().render().find("orvo"), std::string::npos) << missing.error().render();

  struct Case {
    const char* archive;
    const char* error_start;
    const char* reason_names;  // what tar's reason must name
  };
  const Case cases[] = {
      {"folder.tar.gz", "묶음의 실행 파일이 보통 파일이 아닙니다", ""},
      {"link.tar.gz", "묶음의 실행 파일이 보통 파일이 아닙니다", ""},
      {"none.tar.gz", "받은 묶음을 풀지 못했습니다: ", "orvo"},
      // gzip's complaint begins with an empty line: the reason is the first
      // line that says something.
      {"broken.tar.gz", "받은 묶음을 풀지 못했습니다: ", "gzip"},
  };
  for (const Case& c : cases) {
    // Each archive gets its own output folder, so an "orvo" left by one case cannot stand in for a
    // missing one in the next.
    auto r = unpack_archive(dir.file(c.archive), "orvo", dir.file(std::string("out-") + c.archive));
    ASSERT_FALSE(r.has_value()) << c.archive;
    const std::string text = r.error().render();
    ASSERT_TRUE(text.starts_with(c.error_start)) << text;
    // The search begins behind the fixed opening, so the word must come from tar's own reason. An
    // empty word is found at once, which makes this check pass for the first two cases.
    EXPECT_NE(text.find(c.reason_names, std::strlen(c.error_start)), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "only tar's first line";
  }
}

// The new and the installed program lie in separate folders, so a listing of "app" shows exactly
// what the swap left beside the executable. `dir` comes first because the initializers below it
// write into it.
class Swap : public testing::Test {
 protected:
  TempDir dir;
  std::string fresh = dir.write("new/orvo", "new");
  std::string exe = dir.write("app/orvo", "old");
  std::string pid = std::to_string(::getpid());
  // Text files stand in for programs here; what a program must be is
  // new_program_test's.
  SwapSteps steps{.check = [](const std::string&) -> Result<void> { return {}; }};

  // After every link and rename of the swap: the installed path names the
  // old program or the new one, whole.
  std::vector<std::string> seen;
  // Wraps the link and rename that `steps` holds at the time of the call, so a test must set its
  // own versions first and call this afterwards.
  void watch_every_step() {
    // The step is taken and captured by value: the wrapper is stored back into the same member,
    // and a reference to that member would make it call itself.
    auto after = [this](auto step) {
      return [this, step](const char* from, const char* to) {
        const int rc = step(from, to);
        // Looking at the file may change errno, which swap_executable reads after a failed step,
        // so the step's own value is put back.
        const int err = errno;
        // "(nothing)" records a moment when the path named no file; it equals neither "old" nor
        // "new" and so fails the tests that look at `seen`.
        seen.push_back(fs::exists(exe) ? read_file(exe) : "(nothing)");
        errno = err;
        return rc;
      };
    };
    steps.link = after(steps.link);
    steps.rename = after(steps.rename);
  }
};

TEST_F(Swap, KeepsTheOldFileBesideTheNewOne) {
  // A hard link cannot be made over an existing name, so the swap has to remove this file first.
  // Afterwards ".old" holds the program just replaced, not the earlier one.
  dir.write("app/orvo.old", "from an earlier update");
  ASSERT_TRUE(swap_executable(fresh, exe, steps).has_value());
  EXPECT_EQ(read_file(exe), "new");
  EXPECT_EQ(mode_of(exe), 0755u);
  EXPECT_EQ(read_file(dir.file("app/orvo.old")), "old");
  EXPECT_EQ(names_in(dir.file("app")), (std::vector<std::string>{"orvo", "orvo.old"}));
}

TEST_F(Swap, TheInstalledPathNamesAWholeProgramAtEveryStep) {
  // With hard links, and on a file system without them (the old file is
  // then copied, mode and all).
  for (const bool links : {true, false}) {
    // The first round leaves a new program and an old name behind, so each round begins by
    // restoring the starting state.
    fs::remove(exe);
    fs::remove(dir.file("app/orvo.old"));
    dir.write("app/orvo", "old");
    // 0751 differs from the new program's 0755 and from the 0700 a copy is created with, so
    // finding it on the old file shows that the mode was carried over.
    ASSERT_EQ(::chmod(exe.c_str(), 0751), 0);
    seen.clear();
    // EPERM is what link reports on a file system without hard links. It sends the swap into its
    // fallback, a copy of the old file.
    steps.link = links ? SwapSteps{}.link : [](const char*, const char*) {
      errno = EPERM;
      return -1;
    };
    // Reset to the plain rename, otherwise the second round would wrap the first round's wrapper
    // and record the state twice.
    steps.rename = SwapSteps{}.rename;
    watch_every_step();
    ASSERT_TRUE(swap_executable(fresh, exe, steps).has_value()) << links;
    EXPECT_EQ(read_file(exe), "new");
    EXPECT_EQ(read_file(dir.file("app/orvo.old")), "old");
    EXPECT_EQ(mode_of(dir.file("app/orvo.old")), 0751u);
    EXPECT_EQ(names_in(dir.file("app")), (std::vector<std::string>{"orvo", "orvo.old"}));
    ASSERT_FALSE(seen.empty());
    // Each round records two states: "old" after the link, whether it worked or not, and "new"
    // after the rename.
    for (const std::string& state : seen) EXPECT_TRUE(state == "old" || state == "new") << state;
    EXPECT_EQ(seen.back(), "new");
  }
}

TEST_F(Swap, OldNameThatCannotBeRemovedGetsTheProcessId) {
  // unlink cannot remove a folder, so the name ".old" stays taken and the swap turns to the one
  // with the process id.
  dir.write("app/orvo.old/busy", "a folder stands at the old name");
  ASSERT_TRUE(swap_executable(fresh, exe, steps).has_value());
  EXPECT_EQ(read_file(exe), "new");
  EXPECT_EQ(read_file(dir.file("app/orvo.old." + pid)), "old");
}

TEST_F(Swap, LastRenameFailingLeavesTheOldFileAndNoOtherName) {
  // The rename is the last step that can fail the swap. By then the new copy and the old file's
  // second name both exist, and both must be cleaned up.
  steps.rename = [](const char*, const char*) {
    errno = EBUSY;
    return -1;
  };
  // Comes after the failing rename is set, so that this one is wrapped and the state after its
  // failure is recorded.
  watch_every_step();
  auto r = swap_executable(fresh, exe, steps);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            std::string("새 파일로 바꾸지 못했습니다: ") + std::strerror(EBUSY));
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_EQ(names_in(dir.file("app")), std::vector<std::string>{"orvo"})
      << "neither the copy nor the old name is left";
  for (const std::string& state : seen) EXPECT_EQ(state, "old");
}

TEST_F(Swap, OldFileThatCannotBeKeptLeavesEverythingAsItWas) {
  // Both old names are folders that stay: no link and no copy can be made.
  dir.write("app/orvo.old/busy", "x");
  // With both names taken, the link fails and so does the copy, which insists on creating its
  // file. The expected EEXIST is the copy's error.
  dir.write("app/orvo.old." + pid + "/busy", "x");
  auto r = swap_executable(fresh, exe, steps);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            std::string("지금 파일을 옆으로 옮기지 못했습니다: ") + std::strerror(EEXIST));
  // The two folders were there before; what must be missing is the new copy, which had already
  // been placed and checked.
  EXPECT_EQ(names_in(dir.file("app")),
            (std::vector<std::string>{"orvo", "orvo.old", "orvo.old." + pid}));
  EXPECT_EQ(read_file(exe), "old");
}

TEST_F(Swap, ARefusedNewProgramChangesNothing) {
  std::string checked;
  steps.check = [&](const std::string& program) -> Result<void> {
    // Keeps the path the check was given, to show below that it is the copy in the install folder
    // and not the unpacked file.
    checked = program;
    return fail("받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다");
  };
  auto r = swap_executable(fresh, exe, steps);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다");
  EXPECT_EQ(checked, dir.file("app/.orvo.new." + pid)) << "the copy that would be renamed in";
  // The check runs before the old file gets its second name, so a refusal leaves no "orvo.old"
  // either.
  EXPECT_EQ(names_in(dir.file("app")), std::vector<std::string>{"orvo"});
  EXPECT_EQ(read_file(exe), "old");
}

TEST_F(Swap, MissingExecutableIsSimplyPlaced) {
  // Without an installed file there is nothing to keep: the link is skipped, and no old name may
  // appear.
  fs::remove(exe);
  ASSERT_TRUE(swap_executable(fresh, exe, steps).has_value());
  EXPECT_EQ(read_file(exe), "new");
  EXPECT_EQ(names_in(dir.file("app")), std::vector<std::string>{"orvo"});
}

// The whole install against the test server, into a folder standing in for
// the program's own.
class Install : public testing::Test {
 protected:
  // The order of the members matters: the environment and the executable are made inside `dir`,
  // and the client needs the server's address.
  TempDir dir;
  testing_support::ScopedEnv env{
      {{"ORVO_CONFIG_DIR", dir.file("config")}, {"LOCALAPPDATA", std::nullopt}}};
  TestServer server;
  client::Client client = client::new_client(server.url(), "orvo_session=tok", 15).value();
  std::string exe = dir.write("app/orvo", "old program");
  std::string archive;
  std::string new_program;

  // The release: a program that answers as orvo does.
  void SetUp() override {
    // The install runs the real program check, which refuses plain text, so the archive must hold
    // a program that can be executed.
    new_program = read_file(testing_support::release_stand_in_path());
    dir.write("src/orvo", new_program);
    archive = make_archive(dir.file("src"), {"orvo"}, dir.file("release.tar.gz"));
  }
  // A release whose member "orvo" holds these bytes.
  std::string archive_of(const std::string& bytes) {
    // Clears the previous call's content first, so the archive is built from these bytes alone.
    fs::remove_all(dir.file("other"));
    dir.write("other/orvo", bytes);
    return make_archive(dir.file("other"), {"orvo"}, dir.file("other.tar.gz"));
  }
  // Answers at the path that download_release forms from the file name in release_for; the two
  // have to stay the same.
  void serve(const std::string& bytes) {
    testing_support::Answer a;
    a.body = bytes;
    a.content_type = "application/gzip";
    server.on("GET", "/api/clients/orvo-linux-x86_64.tar.gz", a);
  }
  std::vector<std::string> run_folder_leftovers() {
    // The configuration folder is redirected into `dir`, so the install's temporary folders appear
    // here. A missing run folder counts as nothing left.
    const std::string run = dir.file("config/run");
    return fs::exists(run) ? names_in(run) : std::vector<std::string>{};
  }
};

TEST_F(Install, ReplacesTheExecutable) {
  serve(archive);
  auto r = install_release_at(client, release_for(archive), exe);
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(*r, exe);
  EXPECT_EQ(read_file(exe), new_program);
  EXPECT_EQ(mode_of(exe), 0755u);
  // The old program stays beside the new one after a success, as in the swap alone.
  EXPECT_EQ(read_file(exe + ".old"), "old program");
  EXPECT_TRUE(run_folder_leftovers().empty());
  const auto got = server.requests("GET", "/api/clients/orvo-linux-x86_64.tar.gz");
  ASSERT_EQ(got.size(), 1u);
  // The download uses a copy of the client with a longer timeout, and the session cookie must
  // survive that copy.
  EXPECT_EQ(got[0].header("Cookie"), "orvo_session=tok");
}

TEST_F(Install, MismatchChangesNothing) {
  std::string tampered = archive;
  // Flips one bit in the middle and leaves the length alone, so the size matches and only the hash
  // can tell.
  tampered[tampered.size() / 2] ^= 1;
  struct Case {
    std::string served;
    remote::wire::Release release;
  };
  remote::wire::Release longer = release_for(archive);
  // The served body is one byte shorter than announced. It does not pass the limit, so the
  // download completes and verify_download finds the difference.
  longer.size += 1;
  const Case cases[] = {
      {tampered, release_for(archive)},  // same length, another hash
      {archive, longer},                 // right hash, another length
  };
  for (const Case& c : cases) {
    serve(c.served);
    auto r = install_release_at(client, c.release, exe);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), kMismatch);
    EXPECT_EQ(names_in(dir.file("app")), std::vector<std::string>{"orvo"});
    EXPECT_EQ(read_file(exe), "old program");
    EXPECT_TRUE(run_folder_leftovers().empty()) << "the downloaded file is gone";
  }
}

TEST_F(Install, ReleaseWithoutAWorkingProgramIsNotSwappedIn) {
  // Sparse: 201 MiB that the archive holds in a few bytes.
  fs::remove_all(dir.file("big"));
  fs::create_directories(dir.file("big"));
  {
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
    // the "E" would otherwise become part of it.
    std::ofstream(dir.file("big/orvo")) << "\x7f"
                                           "ELF";
  }
  // 201 * 1048576 bytes, one MiB above the limit of 209715200 that the expected message names.
  fs::resize_file(dir.file("big/orvo"), 210763776);
  // With -S tar stores the hole as a hole, so the archive stays small and only the unpacked size
  // is over the limit.
  auto sparse = os::run(
      os::Program{.path = "tar",
                  .args = {"-S", "-czf", dir.file("big.tar.gz"), "-C", dir.file("big"), "orvo"}});
  ASSERT_TRUE(sparse && sparse->exit_code == 0);
  // Size and hash are right in all three cases, so each gets past verify_download. The first two
  // unpack and are refused by the program check on the copy; the third is refused while unpacking,
  // before the install folder gets a copy.
  const struct {
    std::string archive;
    std::string error;
  } cases[] = {
      {archive_of(""),
       "받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다: ELF 실행 파일이 아닙니다"},
      {archive_of("#!/bin/sh\necho orvo 9.9.9\n"),
       "받은 파일이 이 컴퓨터에서 실행할 수 있는 프로그램이 아닙니다: ELF 실행 파일이 아닙니다"},
      {read_file(dir.file("big.tar.gz")),
       "받은 묶음을 풀면 210763776 바이트로 너무 큽니다(209715200 바이트까지)"},
  };
  for (const auto& c : cases) {
    serve(c.archive);
    auto r = install_release_at(client, release_for(c.archive), exe);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), c.error);
    EXPECT_EQ(names_in(dir.file("app")), std::vector<std::string>{"orvo"});
    EXPECT_EQ(read_file(exe), "old program");
    EXPECT_TRUE(run_folder_leftovers().empty());
  }
}

TEST_F(Install, AnEndlessBodyIsCutAtTheAnnouncedSize) {
  auto sent = std::make_shared<std::atomic<uint64_t>>(0);
  server.on("GET", "/api/clients/orvo-linux-x86_64.tar.gz",
            testing_support::endless_answer(std::string(65536, 'z'), sent));
  remote::wire::Release release = release_for(archive);
  // The body is cut once it passes 1000 bytes, so the hash in the record is never compared.
  release.size = 1000;
  auto r = install_release_at(client, release, exe);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(),
            "받은 파일이 서버가 알려 준 크기(1000 바이트)보다 커서 받기를 멈췄습니다");
  EXPECT_EQ(names_in(dir.file("app")), std::vector<std::string>{"orvo"});
  EXPECT_EQ(read_file(exe), "old program");
  EXPECT_TRUE(run_folder_leftovers().empty());
  // What the connection took in before it was closed, far below the
  // 200 MiB a release may be.
  EXPECT_LT(sent->load(), uint64_t{32} << 20);
}

TEST_F(Install, RefusedRecordOrMissingFileIsNotInstalled) {
  remote::wire::Release bad = release_for(archive);
  // The name would lead out of the download folder. check_release refuses it before a path or a
  // request is formed from it, hence no requests at all.
  bad.file = "orvo-../../x";
  auto r = install_release_at(client, bad, exe);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "서버가 알려 준 파일 이름을 쓸 수 없습니다.");
  EXPECT_EQ(server.requests().size(), 0u);

  server.on("GET", "/api/clients/orvo-linux-x86_64.tar.gz",
            testing_support::json_answer("{}", 404));
  // The same install with a good record, so the failure now comes from the response status and not
  // from the record.
  r = install_release_at(client, release_for(archive), exe);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "다운로드하지 못했습니다(응답 코드 404)");
  EXPECT_EQ(read_file(exe), "old program");
}

// Root may write anywhere, so the child gives up its privileges first.
TEST_F(Install, FolderThatCannotBeWrittenFailsBeforeDownloading) {
  serve(archive);
  // The child may run as another user and still has to pass through this folder to reach "app" and
  // "open".
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.file("app").c_str(), 0555), 0);
  // A folder open to everyone serves as the control: the child can write there, so the refusal for
  // "app" comes from that folder's mode and not from the change of user.
  fs::create_directories(dir.file("open"));
  ASSERT_EQ(::chmod(dir.file("open").c_str(), 0777), 0);
  const remote::wire::Release release = release_for(archive);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The change of user cannot be undone, so it happens in a child. Its results travel back as text
  // through the pipe, because expectations that fail in the child would not count in the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The groups go first, since setgroups and setgid need the privilege that setuid gives away.
    // Exit code 3 makes the parent's check of the status fail, so the test cannot pass with root's
    // rights.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    std::string report = can_write_folder(dir.file("open")) ? "open-ok\n" : "open-refused\n";
    auto r = install_release_at(client, release, exe);
    report += r ? "installed" : r.error().render();
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // Read to the end before waiting for the child, so that a full pipe cannot block it. The end
  // comes when the child exits, which works only because the parent has closed its own writing
  // end.
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::chmod(dir.file("app").c_str(), 0755);

  // The control's line comes first, followed by the install's error, which names the folder and
  // the server's install scripts.
  EXPECT_EQ(report, "open-ok\n설치 폴더(" + dir.file("app") +
                        ")에 쓸 수 없어 바꾸지 못했습니다. 설치 스크립트로 다시 설치하십시오(macOS·"
                        "Linux: curl -fsSL " +
                        server.url() + "/install.sh | sh, Windows: irm " + server.url() +
                        "/install.ps1 | iex).");
  EXPECT_EQ(server.requests().size(), 0u) << "nothing is downloaded";
  EXPECT_EQ(read_file(exe), "old program");
}

}  // namespace
}  // namespace orvo::update
