#include "runner/files/save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "runner/files/edit.h"
#include "runner/files/test_folder.h"
#include "runner/files/write.h"
#include "testing/file_acl.h"
#include "testing/ordinary_user.h"

namespace orvo::files {
namespace {

namespace wire = remote::wire;

TEST(DecodeExisting, OnlyTextThatSavesBackUnchanged) {
  EXPECT_EQ(decode_existing("\xEF\xBB\xBFkeep the mark"), "\xEF\xBB\xBFkeep the mark");
  EXPECT_EQ(decode_existing("\xc7\xd1\xb1\xdb\n"), "한글\n");
  EXPECT_EQ(decode_existing("caf\xe9"), std::nullopt);  // no Hangul: not EUC-KR
  EXPECT_EQ(decode_existing(std::string("\xc7\xd1\x00", 3)), std::nullopt);
}

// Files of this process may not grow past `bytes`; past it a write fails
// (signal ignored) or the process is killed by SIGXFSZ. No core is left.
void limit_file_size(rlim_t bytes, bool kill_on_excess) {
  const rlimit no_core{0, 0}, size{bytes, bytes};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (!kill_on_excess) ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &size);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The save goes to a temporary file first: a disk that fills, or a writer
// killed half-way, never leaves the target truncated.
class InterruptedSaveDeathTest : public ::testing::Test {
 protected:
  InterruptedSaveDeathTest() { f.write("kept.txt", std::string(kOld)); }
  // Overwrites kept.txt with more than a child limited to 4096 bytes writes.
  wire::Reply save_big() const { return write_file(f.paths, {"kept.txt", big, false}); }
  void expect_untouched() const {
    EXPECT_EQ(testing_support::read_file(f.dir.file("kept.txt")), kOld);
  }

  static constexpr std::string_view kOld = "old\nbytes\n";
  TestFolder f;
  const std::string big = std::string(65536, 'n');
};

TEST_F(InterruptedSaveDeathTest, AFailedWriteLeavesTheOldFile) {
  EXPECT_EXIT(
      {
        limit_file_size(4096, false);
        const wire::Reply r = save_big();
        std::_Exit(err_of(r).message == "쓰지 못했습니다: File too large" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  expect_untouched();
  EXPECT_EQ(names_in(f.dir.path()), (std::vector<std::string>{"kept.txt", "store"}));
}

TEST_F(InterruptedSaveDeathTest, AWriterKilledMidWriteLeavesTheOldFile) {
  EXPECT_EXIT(
      {
        limit_file_size(4096, true);
        (void)save_big();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  expect_untouched();
  // The killed writer's temporary file is left; the next save of the file
  // clears it away.
  EXPECT_EQ(names_in(f.dir.path()).size(), 3u);
  reply_as<wire::reply::Wrote>(save_big());
  EXPECT_EQ(testing_support::read_file(f.dir.file("kept.txt")), big);
  EXPECT_EQ(names_in(f.dir.path()), (std::vector<std::string>{"kept.txt", "store"}));
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The three ways the runner changes a file's bytes, each turning "old\n"
// in shared.txt into `want`.
struct SaveCase {
  const char* what;
  std::function<wire::Reply(const TestFolder&)> save;
  std::string want;
};

std::vector<SaveCase> save_cases() {
  return {
      {"write",
       [](const TestFolder& f) {
         return write_file(f.paths, {"shared.txt", "new\n", false});
       },
       "new\n"},
      {"append",
       [](const TestFolder& f) {
         return write_file(f.paths, {"shared.txt", "more\n", true});
       },
       "old\nmore\n"},
      {"edit",
       [](const TestFolder& f) {
         return edit_file(f.paths, {"shared.txt", "old", "edited", false, std::nullopt});
       },
       "edited\n"},
  };
}

constexpr std::string_view kLinkSplitNote =
    "이 파일에 다른 이름(하드 링크)이 있어 링크를 끊고 이 이름에만 새 내용을 썼습니다. 다른 "
    "이름은 이전 내용 그대로입니다";

// A name in the work folder that is a hard link of a file outside: a write,
// an append or an edit gives the name in the folder the new bytes and leaves
// the file outside as it was; the answer says the link was split.
TEST(SaveText, AHardLinkIsSplitSoNothingOutsideChanges) {
  for (const SaveCase& c : save_cases()) {
    SCOPED_TRACE(c.what);
    TestFolder f;
    testing_support::TempDir elsewhere;
    const std::string outside = elsewhere.write("shared.txt", "old\n");
    ASSERT_EQ(::chmod(outside.c_str(), 0640), 0);
    const std::string inside = f.dir.file("shared.txt");
    ASSERT_EQ(::link(outside.c_str(), inside.c_str()), 0);

    const auto wrote = reply_as<wire::reply::Wrote>(c.save(f));
    EXPECT_EQ(wrote.note, kLinkSplitNote);
    EXPECT_EQ(testing_support::read_file(outside), "old\n");
    EXPECT_EQ(testing_support::read_file(inside), c.want);
    EXPECT_EQ(stat_of(outside).st_nlink, 1u);
    EXPECT_EQ(stat_of(inside).st_nlink, 1u);
    EXPECT_EQ(stat_of(inside).st_mode & 07777, 0640u);
    // Written again, the file has one link now: no note.
    EXPECT_EQ(reply_as<wire::reply::Wrote>(write_file(f.paths, {"shared.txt", "x", false})).note,
              std::nullopt);
  }
}

// The split name is a new file: it gets everything of the old one, not the
// runner's owner and the folder's defaults. Giving a file another owner
// needs root (as CI runs).
TEST(SaveText, ASplitLinkKeepsOwnerGroupModeAttributesAndAccessList) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  for (const SaveCase& c : save_cases()) {
    SCOPED_TRACE(c.what);
    TestFolder f;
    testing_support::TempDir elsewhere;
    const std::string outside = elsewhere.write("shared.txt", "old\n");
    ASSERT_EQ(::chown(outside.c_str(), 1001, 2001), 0);
    ASSERT_EQ(::chmod(outside.c_str(), 0660), 0);
    ASSERT_EQ(::setxattr(outside.c_str(), "user.origin", "upload", 6, 0), 0);
    ASSERT_TRUE(testing_support::add_acl(outside, "u:1002:rw,u:1003:r,g:2003:rw"));
    const std::string acl = testing_support::acl_text(outside);
    ASSERT_NE(acl.find("user:1003:r--\ngroup::rw-\ngroup:2003:rw-\n"), std::string::npos) << acl;
    const std::string inside = f.dir.file("shared.txt");
    ASSERT_EQ(::link(outside.c_str(), inside.c_str()), 0);

    EXPECT_EQ(reply_as<wire::reply::Wrote>(c.save(f)).note, kLinkSplitNote);
    EXPECT_EQ(testing_support::read_file(inside), c.want);
    EXPECT_EQ(testing_support::read_file(outside), "old\n");
    const struct stat st = stat_of(inside);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_uid, 1001u);
    EXPECT_EQ(st.st_gid, 2001u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(testing_support::attribute(inside, "user.origin"), "upload");
    EXPECT_EQ(testing_support::acl_text(inside), acl);
  }
}

// A set-user-ID program of another user, written by a runner running as
// root, stays that user's: it never becomes a set-ID file of root.
TEST(SaveText, ASetIdFileKeepsItsOwnerWhenItsLinkIsSplit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  TestFolder f;
  testing_support::TempDir elsewhere;
  const std::string outside = elsewhere.write("tool", "#!/bin/sh\necho old\n");
  ASSERT_EQ(::chown(outside.c_str(), 1001, 2001), 0);
  ASSERT_EQ(::chmod(outside.c_str(), 06755), 0);
  const std::string inside = f.dir.file("tool");
  ASSERT_EQ(::link(outside.c_str(), inside.c_str()), 0);

  EXPECT_EQ(reply_as<wire::reply::Wrote>(write_file(f.paths, {"tool", "echo new\n", false})).note,
            kLinkSplitNote);
  const struct stat st = stat_of(inside);
  EXPECT_EQ(st.st_uid, 1001u);
  EXPECT_EQ(st.st_gid, 2001u);
  EXPECT_EQ(st.st_mode & 07777, 06755u);
}

// An ordinary user may not give a new file another user's owner: the write
// of a group-writable file of someone else with a second name is refused,
// and the file stays that user's, with both names and its old bytes.
TEST(SaveText, ALinkWhoseOwnerCannotBeKeptIsNotSplit) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  TestFolder f;
  testing_support::TempDir elsewhere;
  ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0755), 0);
  const std::string outside = elsewhere.write("shared.txt", "old\n");
  ASSERT_EQ(::chown(outside.c_str(), 1001, 65534), 0);
  ASSERT_EQ(::chmod(outside.c_str(), 0660), 0);
  const std::string inside = f.dir.file("shared.txt");

  const std::string answer = testing_support::as_ordinary_user(
      [&] {
        if (::link(outside.c_str(), inside.c_str()) != 0) return std::string("no link");
        const wire::Reply r = write_file(f.paths, {"shared.txt", "new\n", false});
        const auto* refused = std::get_if<wire::reply::Err>(&r);
        return refused ? refused->message : std::string("written");
      },
      f.dir.path());
  EXPECT_EQ(answer,
            "쓰지 못했습니다: 이 파일에 다른 이름(하드 링크)이 있어 이 이름만 새 파일로 바꿔야 "
            "하는데, 새 파일을 원래 파일과 같게 만들 수 없어 파일을 그대로 두었습니다: 새 파일에 "
            "원래의 소유자·그룹(1001:65534)을 줄 수 없습니다: Operation not permitted");
  EXPECT_EQ(testing_support::read_file(inside), "old\n");
  const struct stat st = stat_of(inside);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(st.st_uid, 1001u);
  EXPECT_EQ(names_in(f.dir.path()), (std::vector<std::string>{"shared.txt", "store"}));
}

// A file of one link that a rename would change (here: its folder may not be
// written) is still written in place: the file itself keeps the new bytes.
TEST(SaveText, AFileOfOneLinkARenameWouldChangeIsWrittenInPlace) {
  TestFolder f;
  const std::string path = f.write("locked/a.txt", "old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const std::string answer = testing_support::as_ordinary_user(
      [&] {
        ::chmod(f.dir.file("locked").c_str(), 0555);
        ::setenv("ORVO_CONFIG_DIR", f.dir.file("config").c_str(), 1);
        ::unsetenv("LOCALAPPDATA");
        const ino_t before = stat_of(path).st_ino;
        const wire::Reply r = write_file(f.paths, {"locked/a.txt", "new\n", false});
        const auto* wrote = std::get_if<wire::reply::Wrote>(&r);
        if (!wrote) return std::string("not written");
        return testing_support::read_file(path) + (wrote->note ? "note " : "") +
               (stat_of(path).st_ino == before ? "same file" : "another file");
      },
      f.dir.path());
  EXPECT_EQ(answer, "new\nsame file");
}

}  // namespace
}  // namespace orvo::files
