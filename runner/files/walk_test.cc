#include "runner/files/walk.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

std::vector<std::string> walk_files(const TestFolder& f, const std::string& start) {
  std::vector<std::string> out;
  Walker w(start);
  while (auto e = next_walk_file(w, f.paths)) out.push_back(*relative_to(f.paths, e->path));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Walk, PrunesGitSkippedFoldersTheStoreAndLinks) {
  TestFolder f;
  testing_support::TempDir outside;
  outside.write("far.txt", "x");
  for (const char* name :
       {"a.txt", "src/b.rs", "src/deep/c.rs", ".git/config", "x/.GIT/HEAD", "build/out.o",
        "node_modules/p/i.js", "src/target/t.rs", "store/obj", ".hidden/h.txt"})
    f.write(name, "x");
  f.link(outside.path(), "away");
  f.link(f.dir.file("a.txt"), "a-link.txt");
  EXPECT_EQ(walk_files(f, f.paths.folder),
            (std::vector<std::string>{".hidden/h.txt", "a.txt", "src/b.rs", "src/deep/c.rs"}));
  // A walk starting at a pruned name yields nothing; one starting at a file
  // yields that file.
  EXPECT_TRUE(walk_files(f, f.dir.file("build")).empty());
  EXPECT_EQ(walk_files(f, f.dir.file("src/b.rs")), std::vector<std::string>{"src/b.rs"});
}

TEST(Walk, StartIsListedFirstAndVisibleWalkDropsDotNames) {
  TestFolder f;
  f.write("a/.dot/x", "x");
  f.write("a/y", "y");
  f.write("a/.z", "z");
  Walker all(f.dir.file("a"));
  EXPECT_EQ(all.next()->path, f.dir.file("a"));
  std::vector<std::string> visible;
  Walker w(f.dir.file("a"));
  while (auto e = next_visible_entry(w, f.paths)) visible.emplace_back(e->name());
  EXPECT_EQ(visible, (std::vector<std::string>{"a", "y"}));
}

// A folder exchanged for a link between the walk listing it and going into
// it: the walk does not go through the link.
TEST(Walk, NeverEntersAFolderSwappedForALink) {
  TestFolder f;
  testing_support::TempDir outside;
  f.write("top/sub/inside.txt", "x");
  outside.write("there/outside.txt", "x");
  std::vector<std::string> names;
  Walker w(f.dir.file("top"));
  while (auto e = w.next()) {
    if (e->error) continue;
    names.emplace_back(e->name());
    if (e->name() == "sub") {
      ASSERT_EQ(::rename(f.dir.file("top/sub").c_str(), outside.file("parked").c_str()), 0);
      ASSERT_EQ(::symlink(outside.file("there").c_str(), f.dir.file("top/sub").c_str()), 0);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"top", "sub"}));
}

// Descriptors this process has open.
size_t open_descriptors() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n - 1;  // the listing's own
}

// The walk's order as the folders list their entries: each folder's entries,
// a folder's own entries right after it.
std::vector<std::string> listing_order(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(folder + "/" + name);
    if (d->d_type == DT_DIR) {
      const auto below = listing_order(folder + "/" + name);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  ::closedir(dir);
  return out;
}

// A tree far deeper than the walk holds open, with files before and after the
// folder in the listings: the walk is the folders' listing order, holds no
// more descriptors than it says, and every file opens in the folder it came
// with, also where that folder was given back and opened again.
TEST(Walk, DeepTreeInListingOrderWithBoundedDescriptors) {
  TestFolder f;
  const size_t levels = 3 * Walker::kHeldFolders;
  std::string folder = "deep";
  for (size_t level = 1; level <= levels; ++level) {
    folder += "/d";
    for (const char* name : {"a", "m", "z"}) f.write(folder + "/" + name, folder + "/" + name);
    if (level % 10 == 0) f.write(folder + "/side/s", folder + "/side/s");
  }
  const std::string start = f.dir.file("deep");
  std::vector<std::string> walked;
  const size_t before = open_descriptors();
  size_t most = 0;
  {
    Walker w(start);
    while (auto e = w.next()) {
      ASSERT_FALSE(e->error) << e->path;
      walked.push_back(e->path);
      if (e->type == EntryType::File) {
        const int fd = ::openat(e->folder->fd(), e->name_c_str(), O_RDONLY | O_NOFOLLOW);
        ASSERT_GE(fd, 0) << e->path;
        char text[1024] = {};
        const ssize_t n = ::read(fd, text, sizeof text);
        ::close(fd);
        EXPECT_EQ(std::string(text, static_cast<size_t>(std::max<ssize_t>(n, 0))),
                  *relative_to(f.paths, e->path));
      }
      e.reset();
      most = std::max(most, open_descriptors() - before);
    }
    EXPECT_FALSE(w.cut_short());
  }
  std::vector<std::string> expected{start};
  const auto below = listing_order(start);
  expected.insert(expected.end(), below.begin(), below.end());
  EXPECT_EQ(walked, expected);
  EXPECT_LE(most, Walker::kHeldFolders);
}

// Walks from `start` until an entry lies deeper than the walk holds folders
// open, so that the folders near the start have given their descriptors
// back; then `change`, and on to the end.
std::vector<WalkEntry> walk_changing_when_deep(const std::string& start,
                                               const std::function<void()>& change) {
  std::vector<WalkEntry> out;
  Walker w(start);
  bool changed = false;
  while (auto e = w.next()) {
    if (!changed && e->depth > Walker::kHeldFolders + 1) {
      change();
      changed = true;
    }
    out.push_back(std::move(*e));
  }
  EXPECT_TRUE(changed);
  EXPECT_FALSE(w.cut_short());
  return out;
}

// "top/a" holds two chains deeper than the walk holds open, so whichever the
// walk takes first, it comes back to "a" for the other. Meanwhile "a" is
// exchanged for a link to, or for, a folder outside with the same names: the
// walk does not go in there, and gives "a" as unreadable.
TEST(Walk, FolderExchangedWhileGivenBackIsNotEnteredAgain) {
  for (const bool as_link : {true, false}) {
    SCOPED_TRACE(as_link ? "link" : "folder");
    TestFolder f;
    testing_support::TempDir outside;
    std::string chain;
    for (size_t level = 0; level < 2 * Walker::kHeldFolders; ++level) chain += "/d";
    f.write("top/a/b" + chain + "/x.txt", "x");
    f.write("top/a/c" + chain + "/x.txt", "x");
    for (const char* name : {"b", "c"})
      outside.write(std::string("there/") + name + "/outside.txt", "o");
    const std::string a = f.dir.file("top/a");
    const auto walked = walk_changing_when_deep(f.dir.file("top"), [&] {
      ASSERT_EQ(::rename(a.c_str(), outside.file("parked").c_str()), 0);
      if (as_link) {
        ASSERT_EQ(::symlink(outside.file("there").c_str(), a.c_str()), 0);
      } else {
        ASSERT_EQ(::rename(outside.file("there").c_str(), a.c_str()), 0);
      }
    });
    size_t files = 0;
    bool a_unreadable = false;
    for (const WalkEntry& e : walked) {
      EXPECT_NE(e.name(), "outside.txt") << e.path;
      if (e.type == EntryType::File) ++files;
      if (e.error) a_unreadable |= e.path == a;
    }
    EXPECT_EQ(files, 1u);  // the chain the walk was in when "a" went
    EXPECT_TRUE(a_unreadable);
  }
}

// The walk comes back to a folder it gave back, with no descriptor left to
// open it again (every folder it went through is held open, and none may be
// added after the first chain's end): the folder is an error entry and the
// walk says it was cut short.
TEST(Walk, NoDescriptorToOpenAFolderAgainCutsTheWalkShort) {
  TestFolder f;
  std::string chain;
  for (size_t level = 0; level < 2 * Walker::kHeldFolders; ++level) chain += "/d";
  f.write("top/a/b" + chain + "/x.txt", "x");
  f.write("top/a/c" + chain + "/x.txt", "x");
  std::vector<WalkEntry> held;  // keeping every folder the walk went through open
  std::optional<DescriptorLimit> limit;
  Walker w(f.dir.file("top"));
  std::vector<std::string> errors;
  size_t files = 0;
  while (auto e = w.next()) {
    if (!limit && e->name() == "x.txt") limit.emplace(DescriptorLimit::leaving(0));
    if (e->error) errors.push_back(e->path);
    if (e->type == EntryType::File) ++files;
    held.push_back(std::move(*e));
  }
  limit.reset();
  EXPECT_EQ(errors, std::vector<std::string>{f.dir.file("top/a")});
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(w.cut_short());
}

}  // namespace
}  // namespace orvo::files
