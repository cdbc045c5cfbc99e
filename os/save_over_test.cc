/*
 * Runs the save functions on real files in temporary folders and compares what the file system
 * reports before and after. The inode tells the ways of saving apart: a rename puts a new file
 * under the name, while writing in place keeps the old one. Counting the folder's entries shows
 * whether a backup or temporary file stayed behind. Steps that give a file to another owner run
 * only as root, and the unwritable folder is tried as an ordinary user.
 */
#include "os/save_over.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/fd.h"
#include "testing/file_acl.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Uses lstat, so a symbolic link is reported as itself. When the call fails the test is marked
// failed but goes on with a zeroed struct.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(RenameKeepsAll, OnlyAPlainFileOfOursWithOneLink) {
  TempDir dir;
  const std::string plain = dir.write("plain.txt", "x");
  EXPECT_TRUE(rename_keeps_all(plain));
  const std::string linked = dir.write("linked.txt", "x");
  // Both names now share one inode with a link count of 2, which is what turns the answer to
  // false.
  ASSERT_EQ(::link(linked.c_str(), dir.file("other-name").c_str()), 0);
  EXPECT_FALSE(rename_keeps_all(linked));
  // The target is the plain file that passed above; the link fails because lstat sees a link and
  // not a regular file.
  ASSERT_EQ(::symlink("plain.txt", dir.file("sym").c_str()), 0);
  EXPECT_FALSE(rename_keeps_all(dir.file("sym")));
  EXPECT_FALSE(rename_keeps_all(dir.file("missing")));
  const std::string tagged = dir.write("tagged.txt", "x");
  // Not every file system takes user attributes, so the check is left out where setting one fails.
  if (::setxattr(tagged.c_str(), "user.orvo", "v", 1, 0) == 0) {
    EXPECT_FALSE(rename_keeps_all(tagged));
  }
  // Giving a file away needs privilege, so this part runs as root alone.
  if (::geteuid() == 0) {
    const std::string theirs = dir.write("theirs.txt", "x");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(rename_keeps_all(theirs));
  }
}

TEST(WriteInPlace, KeepsTheFileItselfAndLeavesNoCopy) {
  TempDir dir;
  // The old content has 26 bytes and the new one 4: without the cut to the new length, 22 old
  // bytes would follow "new\n".
  const std::string path = dir.write("a.txt", "a much longer old content\n");
  // Set explicitly, because the mode of a newly written file depends on the umask.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // With a foreign owner, a file made anew by root would show a different uid; one written in
  // place keeps it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  const struct stat before = stat_of(path);
  ASSERT_TRUE(write_in_place(path, "new\n"));
  const struct stat after = stat_of(path);
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // The one entry is a.txt itself, so the backup written beside it is gone again.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

// Another name of the file, here or anywhere, would change with it.
TEST(WriteInPlace, LeavesAFileWithMoreThanOneLink) {
  // Hard links cannot cross file systems, so both folders have to be on the same one.
  TempDir dir, elsewhere;
  const std::string outside = elsewhere.write("kept.txt", "old\n");
  const std::string path = dir.file("a.txt");
  ASSERT_EQ(::link(outside.c_str(), path.c_str()), 0);
  const auto r = write_in_place(path, "new\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().render(), std::strerror(EMLINK));
  EXPECT_EQ(read_file(outside), "old\n");
  // The link count is checked before the backup is made, so a refusal adds nothing to the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

// A writable file in a folder the user may not write: no temporary file
// can go beside it, the save still works, and the copy goes elsewhere.
TEST(WriteInPlace, WritableFileInAFolderWeCannotWrite) {
  TempDir dir;
  const std::string path = dir.write("work/a.txt", "old\n");
  ::chmod(path.c_str(), 0666);
  // Permission bits do not hold root back, so the body runs as an ordinary user. Its outcome comes
  // back as one string: the file's content, the error text, or a marker if a rename was judged
  // possible.
  const std::string answer = testing_support::as_ordinary_user(
      [&] {
        ::chmod(dir.file("work").c_str(), 0555);
        ::setenv("ORVO_CONFIG_DIR", dir.file("config").c_str(), 1);
        ::unsetenv("LOCALAPPDATA");
        if (rename_keeps_all(path)) return std::string("rename chosen");
        auto r = write_in_place(path, "new\n");
        return r ? read_file(path) : r.error().render();
      },
      dir.path());
  EXPECT_EQ(answer, "new\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("work")), {}), 1);
}

// The four ways a save goes, each chosen from the file that is there.
TEST(SaveOverAt, ChoosesTheWayFromTheFileThere) {
  TempDir dir, elsewhere;
  dir.write("plain.txt", "old\n");
  const std::string tagged = dir.write("tagged.txt", "old\n");
  // Required here, unlike above: without the attribute this file would go by rename and the
  // InPlace case would not be reached.
  ASSERT_EQ(::setxattr(tagged.c_str(), "user.orvo", "v", 1, 0), 0);
  const std::string other_name = elsewhere.write("linked.txt", "old\n");
  ASSERT_EQ(::link(other_name.c_str(), dir.file("linked.txt").c_str()), 0);
  const fdio::Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

  const struct {
    const char* name;
    SavedAs way;
    bool same_file;
  } cases[] = {
      {"new.txt", SavedAs::New, false},
      {"plain.txt", SavedAs::Replaced, false},
      {"tagged.txt", SavedAs::InPlace, true},
      {"linked.txt", SavedAs::LinkSplit, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For new.txt the lstat fails and the inode stays 0, so the comparison below correctly gives
    // "not the same file".
    struct stat before {};
    ::lstat(dir.file(c.name).c_str(), &before);
    const auto saved = save_over_at(folder.get(), c.name, "new\n");
    ASSERT_TRUE(saved) << saved.error().render();
    EXPECT_EQ(*saved, c.way);
    EXPECT_EQ(read_file(dir.file(c.name)), "new\n");
    EXPECT_EQ(stat_of(dir.file(c.name)).st_ino == before.st_ino, c.same_file);
  }
  // The other link still leads to the old inode: only the name in the saved folder got the new
  // bytes.
  EXPECT_EQ(read_file(other_name), "old\n");
  EXPECT_EQ(testing_support::attribute(tagged, "user.orvo"), "v");
}

// A file replaced by rename is a new file of its folder, which would hand it
// the folder's default access list; it keeps the list it had (none).
TEST(SaveOverAt, AReplacedFileTakesNoAccessListFromItsFolder) {
  TempDir dir;
  const std::string path = dir.write("a.txt", "old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string before = testing_support::acl_text(path);
  // Added after the file was written, since a default list is handed only to files created later.
  // Set earlier, it would already be part of `before` and the test would prove nothing.
  ASSERT_TRUE(testing_support::add_acl(dir.path(), "u:1002:rw", true));
  const fdio::Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

  const auto saved = save_over_at(folder.get(), "a.txt", "new\n");
  ASSERT_TRUE(saved) << saved.error().render();
  EXPECT_EQ(*saved, SavedAs::Replaced);
  EXPECT_EQ(testing_support::acl_text(path), before);
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace orvo::os
