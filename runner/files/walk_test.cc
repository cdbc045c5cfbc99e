#include "runner/files/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace orvo::files
