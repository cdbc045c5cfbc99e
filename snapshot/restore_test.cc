/*
 * Tests restore_from_trees against a real repository in a temporary folder. Each test builds the
 * same two snapshot trees, starts with the work tree in the later state, asks for paths back and
 * then reads the disk. Between them they cover a successful restore, input refused before any
 * change, and a partial failure that still restores the other paths.
 */
#include "snapshot/restore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "snapshot/git/store.h"
#include "snapshot/git/test_repo.h"
#include "snapshot/git/write_tree.h"
#include "testing/process.h"

namespace snapshot::git {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

// The order in the constructor matters: each tree captures the folder as it stands at that moment,
// so `before` must be written ahead of the edits. Tests therefore start with a.txt as "two\n" and
// without sub.
struct Trees {
  test::Repo repo;
  GitStore store;
  std::string before;
  std::string after;

  // "before": a.txt, sub/b.txt and the folder "dir"; "after": a.txt
  // changed, sub/b.txt gone, new.txt and dir/inner.txt added.
  Trees() {
    repo.write("a.txt", "one\n");
    repo.write("sub/b.txt", "bee\n");
    repo.write("dir/keep.txt", "k\n");
    repo.commit_all();
    store = *open_git_store(repo.base, repo.root);
    before = *write_snapshot_tree(store);
    repo.write("a.txt", "two\n");
    fs::remove_all(repo.root + "/sub");
    repo.write("new.txt", "new\n");
    repo.write("dir/inner.txt", "i\n");
    after = *write_snapshot_tree(store);
  }
  std::string at(const std::string& rel) const { return read_file(repo.root + "/" + rel); }
};

TEST(RestoreFromTrees, ChecksOutWhatTheTreeHoldsAndDeletesWhatItDoesNot) {
  Trees t;
  // The user's own .git is compared byte for byte, as a restore may write to the separate store
  // but not there.
  const auto user_git = test::folder_bytes(t.repo.root + "/.git");
  const auto r = restore_from_trees(
      t.store, {{"a.txt", t.before}, {"sub/b.txt", t.before}, {"new.txt", t.before}});
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(t.at("a.txt"), "one\n");
  EXPECT_EQ(t.at("sub/b.txt"), "bee\n");
  EXPECT_FALSE(fs::exists(t.repo.root + "/new.txt"));
  EXPECT_EQ(t.at("dir/inner.txt"), "i\n");  // not asked for
  EXPECT_EQ(test::folder_bytes(t.repo.root + "/.git"), user_git);

  // Each path from its own tree; the empty tree deletes without asking git.
  const auto back =
      restore_from_trees(t.store, {{"a.txt", t.after}, {"dir/inner.txt", std::string(kEmptyTree)}});
  ASSERT_TRUE(back.has_value()) << back.error().render();
  EXPECT_EQ(t.at("a.txt"), "two\n");
  EXPECT_FALSE(fs::exists(t.repo.root + "/dir/inner.txt"));
  EXPECT_EQ(t.at("dir/keep.txt"), "k\n");
}

TEST(RestoreFromTrees, RefusesBadPathsAndTreesBeforeTouchingAnything) {
  Trees t;
  // One digit short of a 40-digit SHA-1 id.
  const std::string bad_tree(39, 'a');
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
      {{{"a.txt", t.before}, {".env", t.before}}, "되돌릴 수 없는 경로다: .env"},
      {{{"a.txt", t.before}, {"../out.txt", t.before}}, "되돌릴 수 없는 경로다: ../out.txt"},
      {{{"a.txt", t.before}, {"x//y", t.before}}, "되돌릴 수 없는 경로다: x//y"},
      {{{"a.txt", t.before}, {"b.txt", bad_tree}}, "tree 값이 이상하다"},
  };
  // Each case puts a valid a.txt item first. If items were handled as they were checked, a.txt
  // would already be "one\n" when the bad one was reached.
  for (const auto& [items, message] : cases) {
    const auto r = restore_from_trees(t.store, items);
    ASSERT_FALSE(r.has_value()) << message;
    EXPECT_EQ(r.error().render(), message);
    EXPECT_EQ(t.at("a.txt"), "two\n") << message;
  }
}

TEST(RestoreFromTrees, ListsWhatItCouldNotBringBackAndWritesNothingThroughALink) {
  Trees t;
  // "extra" is missing from the tree but a folder that holds a file, so it
  // stays; "sub" is a link to a folder outside the work tree.
  t.repo.write("extra/x.txt", "x\n");
  testing_support::TempDir outside;
  fs::create_symlink(outside.path(), t.repo.root + "/sub");
  // sub/b.txt is in the tree but fails on its linked parent, and extra fails because rmdir refuses
  // a folder with contents. Both share a group, so the message keeps their request order, while
  // a.txt and new.txt still go through.
  const auto r = restore_from_trees(t.store, {{"sub/b.txt", t.before},
                                              {"extra", t.before},
                                              {"a.txt", t.before},
                                              {"new.txt", std::string(kEmptyTree)}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "되돌리지 못한 파일: sub/b.txt, extra");
  // Shows that the checkout did not follow the link into the outside folder.
  EXPECT_FALSE(fs::exists(outside.file("b.txt")));
  EXPECT_EQ(t.at("extra/x.txt"), "x\n");
  EXPECT_EQ(t.at("a.txt"), "one\n");
  EXPECT_FALSE(fs::exists(t.repo.root + "/new.txt"));
}

}  // namespace
}  // namespace snapshot::git
