#include "folders/knowledge/paths.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/file_acl.h"
#include "testing/process.h"

namespace orvo::filesync {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SyncPaths, WhichPathsMayBeSynced) {
  const struct {
    const char* path;
    bool ok;
  } cases[] = {
      {"개발 지침/a.md", true},
      {"프로젝트 지식/s/refs/x.txt", true},
      {"개발 지침/.team/a.md", false},
      {"개발 지침//a.md", false},
      {"개발 지침/../a.md", false},
      {"개발 지침/./a.md", false},
      {"/개발 지침/a.md", false},
      {"개발 지침\\a.md", false},
      {"개발 지침/a.md/", false},
      {"", false},
      {"개발 지침/id_rsa", false},
      {"개발 지침/.env", false},
      {"프로젝트 지식/s/credentials.json", false},
      {"개발 지침/a\nb.md", false},
      {"개발 지침/a\tb.md", false},
      {"개발 지침/a\rb.md", false},
      {"개발 지침/\x1b]0;T\x07.md", false},
      {"개발 지침/a\x7f.md", false},
      {"개발 지침/a\u0085.md", false},
      {"개발 지침/gnp\u202e.md", false},
      {"프로젝트 지식/s\u200b/SKILL.md", false},
      {"개발 지침/한글 이름 – 초안.md", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_sync_path(c.path), c.ok) << c.path;
  EXPECT_FALSE(is_sync_path(std::string("개발 지침/a\0b.md", 20)));
}

TEST(SyncPaths, JoinRefusesLinksAndEscapes) {
  TempDir dir;
  TempDir outside;
  ::mkdir(dir.file("개발 지침").c_str(), 0700);
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("개발 지침/linked").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/hostname", dir.file("개발 지침/last.md").c_str()), 0);

  EXPECT_EQ(safe_join(dir.path(), "개발 지침/new/a.md"), dir.file("개발 지침/new/a.md"));
  const struct {
    const char* path;
    const char* error;
  } refused[] = {
      {"개발 지침/linked/a.md", "개발 지침/linked/a.md 에 링크가 있어 건드리지 않습니다"},
      {"개발 지침/last.md", "개발 지침/last.md 에 링크가 있어 건드리지 않습니다"},
      {"개발 지침/../../x", "개발 지침/../../x 은 쓸 수 없는 경로입니다"},
      {"/etc/passwd", "/etc/passwd 은 쓸 수 없는 경로입니다"},
      {"개발 지침//a.md", "개발 지침//a.md 은 쓸 수 없는 경로입니다"},
      {"", " 은 쓸 수 없는 경로입니다"},
  };
  for (const auto& r : refused) {
    const Result<std::string> joined = safe_join(dir.path(), r.path);
    ASSERT_FALSE(joined.has_value()) << r.path;
    EXPECT_EQ(joined.error().render(), r.error);
  }
}

TEST(SyncPaths, WritesRefuseLinkedFoldersAndBadPaths) {
  TempDir dir;
  TempDir outside;
  ::mkdir(dir.file("개발 지침").c_str(), 0700);
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("개발 지침/team").c_str()), 0);

  const Result<void> linked = write_local_file(dir.path(), "개발 지침/team/a.md", "x");
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().render(), "개발 지침/team/a.md 에 링크가 있어 건드리지 않습니다");
  EXPECT_TRUE(names_in(outside.path()).empty());

  const Result<void> hidden = write_local_file(dir.path(), "개발 지침/.x/a.md", "x");
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error().render(), "개발 지침/.x/a.md 은 쓸 수 없는 경로입니다");
  EXPECT_EQ(names_in(dir.file("개발 지침")), std::vector<std::string>{"team"});
}

// The temporary file gets a fresh name, opened exclusively without following
// links: a link or a file planted under any fixed name changes nothing.
TEST(SyncPaths, WriteReplacesThroughAFreshTemporaryFile) {
  TempDir dir;
  TempDir outside;
  const std::string victim = outside.write("victim", "keep");
  dir.write("개발 지침/a.md", "old");
  ::chmod(dir.file("개발 지침/a.md").c_str(), 0640);
  ASSERT_EQ(::symlink(victim.c_str(), dir.file("개발 지침/.a.md.orvo-sync").c_str()), 0);

  ASSERT_TRUE(write_local_file(dir.path(), "개발 지침/a.md", "new text").has_value());
  EXPECT_EQ(read_file(dir.file("개발 지침/a.md")), "new text");
  EXPECT_EQ(read_file(victim), "keep");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("개발 지침/a.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only the target and the planted link: no temporary file stays behind.
  EXPECT_EQ(names_in(dir.file("개발 지침")), (std::vector<std::string>{".a.md.orvo-sync", "a.md"}));

  // New folders are made on the way.
  ASSERT_TRUE(write_local_file(dir.path(), "프로젝트 지식/s/refs/b.txt", "b").has_value());
  EXPECT_EQ(read_file(dir.file("프로젝트 지식/s/refs/b.txt")), "b");
}

// A file of another user that the sync replaces stays that user's, with
// its attributes; a set-ID file never becomes a set-ID file of the runner.
TEST(SyncPaths, AReplacedFileKeepsItsOwnerAndAttributes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  TempDir dir;
  const std::string path = dir.write("개발 지침/a.md", "old");
  ASSERT_EQ(::chown(path.c_str(), 1001, 2001), 0);
  ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
  ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "team", 4, 0), 0);

  ASSERT_TRUE(write_local_file(dir.path(), "개발 지침/a.md", "new text").has_value());
  EXPECT_EQ(read_file(path), "new text");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1001u);
  EXPECT_EQ(st.st_gid, 2001u);
  EXPECT_EQ(st.st_mode & 07777, 06755u);
  EXPECT_EQ(testing_support::attribute(path, "user.origin"), "team");
}

TEST(SyncPaths, ReadsOnlyRegularFilesWithoutLinks) {
  TempDir dir;
  dir.write("개발 지침/a.md", "12345");
  ASSERT_EQ(::mkfifo(dir.file("개발 지침/pipe.md").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.file("개발 지침/a.md").c_str(), dir.file("개발 지침/l.md").c_str()), 0);

  EXPECT_EQ(read_in_folder(dir.path(), "개발 지침/a.md"), "12345");
  int err = 0;
  EXPECT_FALSE(read_in_folder(dir.path(), "개발 지침/a.md", 4, &err).has_value());
  EXPECT_EQ(err, EFBIG);
  EXPECT_FALSE(read_in_folder(dir.path(), "개발 지침/pipe.md", 100, &err).has_value());
  EXPECT_NE(err, 0);
  const Result<std::string> link = read_in_folder(dir.path(), "개발 지침/l.md", 100, &err);
  ASSERT_FALSE(link.has_value());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(link.error().render(), "개발 지침/l.md 에 링크가 있어 건드리지 않습니다");
  EXPECT_FALSE(read_in_folder(dir.path(), "없는/a.md", 100, &err).has_value());
  EXPECT_EQ(err, ENOENT);
}

TEST(SyncPaths, MovesNeverReplaceAFile) {
  TempDir dir;
  dir.write("개발 지침/a.md", "a");
  dir.write("개발 지침/b.md", "b");
  EXPECT_FALSE(move_file(dir.path(), "개발 지침/a.md", "개발 지침/b.md").has_value());
  EXPECT_EQ(read_file(dir.file("개발 지침/b.md")), "b");
  ASSERT_TRUE(
      move_file(dir.path(), "개발 지침/a.md", ".orvo/.removed/5/개발 지침/a.md").has_value());
  EXPECT_EQ(read_file(dir.file(".orvo/.removed/5/개발 지침/a.md")), "a");
}

TEST(SyncPaths, HashesNormaliseWhereTheServerDoes) {
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(sha256_hex(""), empty);
  EXPECT_EQ(path_hash("개발 지침/a.md", "text"), path_hash("개발 지침/a.md", "text\n\n"));
  EXPECT_EQ(path_hash("프로젝트 지식/s/SKILL.md", "x  \n"), part_hash("SKILL.md", "x"));
  EXPECT_EQ(path_hash("개발 지침/a.md", "x"), part_hash("", "\r\nx\r\n"));
  EXPECT_NE(path_hash("프로젝트 지식/s/run.sh", "x"), path_hash("프로젝트 지식/s/run.sh", "x\n\n"));
  EXPECT_EQ(path_hash("프로젝트 지식/s/run.sh", "x"), part_hash("run.sh", "x"));
  EXPECT_EQ(part_hash("run.sh", ""), empty);
}

}  // namespace
}  // namespace orvo::filesync
