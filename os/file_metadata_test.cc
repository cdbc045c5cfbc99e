#include "os/file_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/fd.h"
#include "testing/file_acl.h"
#include "testing/ordinary_user.h"
#include "testing/process.h"

namespace orvo::os {
namespace {

using testing_support::TempDir;

// A new file in the folder, as a replacement starts it.
fdio::Fd new_file(const TempDir& dir, const std::string& name) {
  const fdio::Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fdio::Fd(
      ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

// The new file takes the old one's attributes and loses what it got from
// its folder (a default access list): in the end both read the same.
TEST(FileMetadata, TheNewFileIsMadeLikeTheOld) {
  TempDir dir;
  const std::string old = dir.write("old.txt", "x");
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(::setxattr(old.c_str(), "user.origin", "upload", 6, 0), 0);
  ASSERT_TRUE(testing_support::add_acl(dir.path(), "u:1002:rw", true));
  const fdio::Fd fresh = new_file(dir, "new.txt");
  ASSERT_NE(testing_support::acl_text(dir.file("new.txt")).find("user:1002:rw-"),
            std::string::npos);

  const fdio::Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto like = read_metadata_at(folder.get(), "old.txt");
  ASSERT_TRUE(like) << like.error().render();
  EXPECT_EQ(like->mode, 0640u);
  const auto given = give_metadata(fresh.get(), *like);
  ASSERT_TRUE(given) << given.error().render();

  struct stat st {};
  ASSERT_EQ(::stat(dir.file("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testing_support::attribute(dir.file("new.txt"), "user.origin"), "upload");
  EXPECT_EQ(testing_support::acl_text(dir.file("new.txt")), testing_support::acl_text(old));
}

// What the process may not give is named, and the new file is not left
// looking like the old one in part.
TEST(FileMetadata, WhatCannotBeGivenIsNamed) {
  TempDir dir;
  const std::string answer = testing_support::as_ordinary_user(
      [&] {
        const uid_t me = ::geteuid();
        const gid_t group = ::getegid();
        const struct {
          FileMetadata like;
        } cases[] = {
            {{1001, 2001, 0640, {}}},
            {{me, group, 0640, {{"trusted.origin", "v"}}}},
        };
        std::string out;
        int n = 0;
        for (const auto& c : cases) {
          const fdio::Fd fd = new_file(dir, "new" + std::to_string(n++));
          const auto given = give_metadata(fd.get(), c.like);
          out += given ? std::string("given") : given.error().render();
          out += "\n";
        }
        return out;
      },
      dir.path());
  EXPECT_EQ(answer,
            "새 파일에 원래의 소유자·그룹(1001:2001)을 줄 수 없습니다: Operation not permitted\n"
            "새 파일에 원래의 확장 속성 trusted.origin 을 줄 수 없습니다: Operation not "
            "permitted\n");
}

// Root carries another user's owner and set-ID bits with the file, but
// never its file capabilities: they were given to the old program.
TEST(FileMetadata, RootCarriesOwnerAndSetIdBitsButNoCapabilities) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file another owner";
  TempDir dir;
  const std::string old = dir.write("tool", "x");
  ASSERT_EQ(::chown(old.c_str(), 1001, 2001), 0);
  ASSERT_EQ(::chmod(old.c_str(), 06755), 0);
  // Version 2 file capabilities: CAP_NET_RAW permitted.
  const unsigned char caps[20] = {0, 0, 0, 2, 0, 0x20, 0, 0};
  ASSERT_EQ(::setxattr(old.c_str(), "security.capability", caps, sizeof caps, 0), 0);

  const fdio::Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto like = read_metadata_at(folder.get(), "tool");
  ASSERT_TRUE(like) << like.error().render();
  const fdio::Fd fresh = new_file(dir, "new");
  ASSERT_TRUE(give_metadata(fresh.get(), *like));
  struct stat st {};
  ASSERT_EQ(::fstat(fresh.get(), &st), 0);
  EXPECT_EQ(st.st_uid, 1001u);
  EXPECT_EQ(st.st_gid, 2001u);
  EXPECT_EQ(st.st_mode & 07777, 06755u);
  EXPECT_EQ(testing_support::attribute(dir.file("new"), "security.capability"), "");
}

}  // namespace
}  // namespace orvo::os
