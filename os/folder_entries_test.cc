#include "os/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "testing/process.h"

namespace orvo::os {
namespace {

std::map<std::string, unsigned char> entries_of(const std::string& folder, bool* failed) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  std::map<std::string, unsigned char> out;
  FolderEntries entries(fd);
  while (auto e = entries.next()) EXPECT_TRUE(out.emplace(e->name, e->type).second) << e->name;
  *failed = entries.failed();
  ::close(fd);
  return out;
}

// More names than one buffer of the kernel's records holds, long and short,
// each listed once with its type; "." and ".." are not listed.
TEST(FolderEntries, EveryEntryOnceWithItsType) {
  testing_support::TempDir dir;
  std::map<std::string, unsigned char> expected;
  for (int i = 0; i < 1500; ++i) {
    const std::string name = std::string(static_cast<size_t>(i % 200 + 1), 'n') + std::to_string(i);
    dir.write(name, "x");
    expected[name] = DT_REG;
  }
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
  expected["sub"] = DT_DIR;
  ASSERT_EQ(::symlink("nowhere", dir.file("link").c_str()), 0);
  expected["link"] = DT_LNK;
  bool failed = true;
  auto got = entries_of(dir.path(), &failed);
  EXPECT_FALSE(failed);
  // A file system that does not tell the type leaves it to the caller.
  for (auto& [name, type] : got)
    if (type == DT_UNKNOWN) type = expected[name];
  EXPECT_EQ(got, expected);
}

TEST(FolderEntries, NotAFolderFails) {
  testing_support::TempDir dir;
  bool failed = false;
  EXPECT_TRUE(entries_of(dir.write("f", "x"), &failed).empty());
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace orvo::os
