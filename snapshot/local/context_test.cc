/*
 * Checks how a folder is turned into a context: which path keys its store, when a git store is
 * used, and where the home folder comes from. The tests run on real folders, links and a small git
 * repository, because the results depend on what the file system resolves. The last test needs no
 * files and checks the path comparison alone.
 */
#include "snapshot/local/context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "snapshot/git/store.h"
#include "snapshot/git/test_repo.h"
#include "testing/process.h"

namespace snapshot::local {
namespace {

using testing_support::TempDir;

TEST(OpenFolder, PlainFolderStoreIsKeyedByTheCanonicalPath) {
  TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected paths are built from its
  // resolved form.
  const std::string real = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directories(real + "/work/sub");
  ASSERT_EQ(symlink((real + "/work").c_str(), (real + "/alias").c_str()), 0);
  const std::string base = real + "/data/snapshot";

  const SnapshotContext ctx = open_folder(base, real + "/work", {real + "/data"});
  // The test never makes this folder; open_folder has to.
  EXPECT_TRUE(std::filesystem::is_directory(base));
  EXPECT_EQ(ctx.folder, real + "/work");
  EXPECT_FALSE(ctx.git.has_value());
  EXPECT_EQ(work_root(ctx), real + "/work");
  EXPECT_EQ(ctx.excluded, (std::vector<std::string>{base, real + "/data"}));
  const std::string store = store_dir(ctx);
  EXPECT_EQ(store, base + "/files-" + git::path_key(real + "/work"));
  EXPECT_EQ(git::path_key(real + "/work").size(), 20u);

  EXPECT_EQ(store_dir(open_folder(base, real + "/alias", {})), store);
  // Both spellings resolve to "/work" and must find the same store. The "sub" folder has to exist,
  // since realpath fails when it passes through a missing one.
  EXPECT_EQ(store_dir(open_folder(base, real + "/work/sub/..", {})), store);
}

TEST(OpenFolder, GitSubfolderSharesTheTopStoreUnlessTheRepositoryIgnoresIt) {
  git::test::Repo repo;
  repo.write(".gitignore", "scratch/\n");
  repo.write("src/a.c", "x");
  repo.write("scratch/a.txt", "x");
  const SnapshotContext top = open_folder(repo.base, repo.root, {});
  const SnapshotContext sub = open_folder(repo.base, repo.root + "/src", {});
  ASSERT_TRUE(top.git && sub.git);
  EXPECT_EQ(sub.git->git_dir, top.git->git_dir);
  EXPECT_EQ(sub.git->prefix, "src");
  EXPECT_EQ(work_root(sub), repo.root);

  // The repository ignores "scratch/", so the folder is opened as a plain one, although it lies
  // inside the work tree.
  const SnapshotContext ignored = open_folder(repo.base, repo.root + "/scratch", {});
  EXPECT_FALSE(ignored.git.has_value());
  EXPECT_EQ(work_root(ignored), repo.root + "/scratch");
}

TEST(OpenFolder, BuildsWithoutAHomeFolder) {
  TempDir dir;
  const char* home = getenv("HOME");
  // The value is copied, because the pointer from getenv may no longer be valid once the
  // environment changes.
  const std::optional<std::string> saved = home ? std::optional<std::string>(home) : std::nullopt;
  unsetenv("HOME");
  unsetenv("USERPROFILE");
  const SnapshotContext none = open_folder(dir.file("base"), dir.path(), {});
  setenv("USERPROFILE", dir.path().c_str(), 1);
  const SnapshotContext profile = open_folder(dir.file("base"), dir.path(), {});
  unsetenv("USERPROFILE");
  // HOME is put back before the checks, since the environment belongs to the whole process and
  // later tests read it too.
  if (saved) setenv("HOME", saved->c_str(), 1);
  EXPECT_FALSE(none.home.has_value());
  EXPECT_EQ(profile.home, std::filesystem::canonical(dir.path()).string());
}

TEST(PathWithin, ComparesWholeComponents) {
  EXPECT_TRUE(path_within("/a/b", "/a"));
  EXPECT_TRUE(path_within("/a/b/", "/a/b"));
  // A plain comparison of leading text would accept this one.
  EXPECT_FALSE(path_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_within("/a", "/a/b"));
  EXPECT_TRUE(path_within("/anything", "/"));
}

}  // namespace
}  // namespace snapshot::local
