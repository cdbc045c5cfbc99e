/*
 * Checks store creation against real repositories, by reading the files and the index that result.
 * The first half follows a store from open_git_store through init_store_repo, including linked
 * worktrees, racing threads and stores that lack the raw marker. The second half covers the
 * queries that work on such a store, and the path, lock and day rules, which need no repository.
 * Repo only names its store folder and does not create it, so a test can also see that nothing was
 * made.
 */
#include "snapshot/git/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "snapshot/git/queries.h"
#include "snapshot/git/test_repo.h"

namespace snapshot::git {
namespace {

namespace fs = std::filesystem;
using test::Repo;
using testing_support::read_file;

// Runs from the work tree but reads the store's index. NUL separators keep git from quoting
// unusual names.
std::vector<std::string> store_index(const GitStore& s) {
  return split_nul_list(test::git_in(s.work_tree, {"--git-dir", s.git_dir, "ls-files", "-z"}));
}

TEST(OpenGitStore, PrefixFollowsTheFolderInsideTheRepository) {
  Repo repo;
  repo.write("a/b/f.txt", "x");
  auto top = open_git_store(repo.base, repo.root);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->prefix, ".");
  EXPECT_EQ(top->work_tree, repo.root);
  EXPECT_EQ(top->top, repo.root);
  EXPECT_EQ(top->git_dir, repo.base + "/" + path_key(repo.root));
  EXPECT_FALSE(folder_ignored(*top));

  // The "." component and the trailing slash must vanish, since both would otherwise end up in the
  // prefix.
  auto deep = open_git_store(repo.base, repo.root + "/a/./b/");
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->prefix, "a/b");
  // The store belongs to the repository, not to the folder that was opened.
  EXPECT_EQ(deep->git_dir, top->git_dir);

  testing_support::TempDir outside;
  EXPECT_FALSE(open_git_store(repo.base, outside.path()).has_value());
  EXPECT_FALSE(open_git_store(repo.base, repo.root + "/missing").has_value());
}

TEST(OpenGitStore, IgnoredFolderIsReported) {
  Repo repo;
  // The trailing slash limits the pattern to folders. Both folders must exist anyway, because
  // open_git_store resolves them on disk.
  repo.write(".gitignore", "gen/\n");
  repo.write("gen/out.txt", "x");
  repo.write("src/in.txt", "x");
  EXPECT_TRUE(folder_ignored(*open_git_store(repo.base, repo.root + "/gen")));
  EXPECT_FALSE(folder_ignored(*open_git_store(repo.base, repo.root + "/src")));
}

TEST(PathKey, FirstTenDigestBytesInHex) {
  // SHA-256 of "abc" begins ba7816bf8f01cfea4141.
  EXPECT_EQ(path_key("abc"), "ba7816bf8f01cfea4141");
}

TEST(StoreForRecord, TopOnlyWhenTheWorkTreeHoldsGit) {
  Repo repo;
  EXPECT_EQ(store_for_record("/g", repo.root, "x").top, repo.root);
  // repo.base has no ".git" entry, and the enclosing folder's repository is not searched for.
  EXPECT_EQ(store_for_record("/g", repo.base, "x").top, std::nullopt);
  EXPECT_EQ(new_git_store("/g", "/w"), (GitStore{"/g", "/w", ".", std::nullopt}));
}

TEST(InitStoreRepo, LaysOutTheStoreAndSeedsTheIndexWithoutSecrets) {
  Repo repo;
  repo.write("a.txt", "a\n");
  repo.write(".env", "TOKEN=1\n");
  repo.write("src/main.py", "print()\n");
  repo.commit_all();
  // Taken before the store is opened, so that the later comparison covers each step that reads the
  // user's repository.
  const auto user_git = test::folder_bytes(repo.root + "/.git");
  auto store = *open_git_store(repo.base, repo.root);
  ASSERT_TRUE(init_store_repo(store).has_value());

  EXPECT_EQ(read_file(store.git_dir + "/info/attributes"), kRawAttributes);
  // The comparison above would follow a changed constant; the fixed size of 51 bytes does not.
  EXPECT_EQ(read_file(store.git_dir + "/info/attributes").size(), 51u);
  EXPECT_TRUE(fs::exists(store.git_dir + "/orvo-raw"));
  EXPECT_EQ(read_file(store.git_dir + "/objects/info/alternates"), repo.root + "/.git/objects\n");
  EXPECT_EQ(test::git_in(repo.root, {"--git-dir", store.git_dir, "config", "index.version"}),
            "4\n");
  // ".env" was committed and so stood in the seeded index. Its absence shows the cleaning, and the
  // next check shows that the user's own index was left alone.
  EXPECT_EQ(store_index(store), (std::vector<std::string>{"a.txt", "src/main.py"}));
  EXPECT_EQ(test::folder_bytes(repo.root + "/.git"), user_git);
  // A second call finds the store and changes nothing.
  ASSERT_TRUE(init_store_repo(store).has_value());
  EXPECT_EQ(store_index(store).size(), 2u);
}

TEST(InitStoreRepo, IndexIsNotSeededUnderContentConversionsOrSplitIndex) {
  struct Case {
    std::string name;
    std::function<void(const Repo&)> setup;
  };
  // Each case trips a different test: the upper-case value needs the lower-case comparison, the
  // attributes file is found on disk although it is untracked, and for the shared index the file
  // name alone counts.
  const Case cases[] = {
      {"autocrlf TRUE",
       [](const Repo& r) {
         r.git({"config", "core.autocrlf", "TRUE"});
       }},
      {".gitattributes", [](const Repo& r) { r.write(".gitattributes", "*.txt text\n"); }},
      {"shared index", [](const Repo& r) { r.write(".git/sharedindex.0000", ""); }},
  };
  for (const auto& c : cases) {
    Repo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all();
    // The setup follows the commit, so the user's index does hold a.txt. An empty store index
    // therefore comes from the refusal and not from an empty source.
    c.setup(repo);
    auto store = *open_git_store(repo.base, repo.root);
    ASSERT_TRUE(init_store_repo(store).has_value()) << c.name;
    EXPECT_TRUE(store_index(store).empty()) << c.name;
  }
}

TEST(InitStoreRepo, WorktreeTakesObjectsFromTheCommonFolderAndIndexFromItsOwn) {
  Repo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all();
  const std::string wt = repo.dir.path() + "/wt";
  repo.git({"worktree", "add", "-q", "-b", "side", wt});
  // Makes the two indexes differ: the main one still lists a.txt, while the worktree's will list
  // only b.txt.
  test::git_in(wt, {"rm", "-q", "a.txt"});
  // The store's top is a resolved path, so the expected one must be resolved too in case the
  // temporary folder lies behind a link.
  const std::string wt_real = fs::canonical(wt).string();
  test::git_in(wt, {"config", "user.email", "t@example.com"});
  std::ofstream(wt_real + "/b.txt") << "b\n";
  test::git_in(wt, {"add", "b.txt"});

  auto store = *open_git_store(repo.base, wt);
  EXPECT_EQ(store.top, wt_real);
  ASSERT_TRUE(init_store_repo(store).has_value());
  // The worktree's ".git" is a file, so the objects path must come from the main repository.
  EXPECT_EQ(read_file(store.git_dir + "/objects/info/alternates"), repo.root + "/.git/objects\n");
  EXPECT_EQ(store_index(store), (std::vector<std::string>{"b.txt"}));
}

TEST(InitStoreRepo, RacingCreatorsLeaveOneStoreAndNoTemporaryFolders) {
  Repo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all();
  auto store = *open_git_store(repo.base, repo.root);
  for (int round = 0; round < 2; ++round) {
    // Removes the store of the previous round; otherwise the threads would merely find it
    // finished.
    fs::remove_all(repo.base);
    Result<void> results[4];
    std::vector<std::thread> threads;
    // Each thread writes to its own slot, so the results need no lock before the joins.
    for (auto& r : results) threads.emplace_back([&r, &store] { r = init_store_repo(store); });
    for (auto& t : threads) t.join();
    // The losers must succeed as well. Their rename may fail, but they then find the winner's
    // HEAD.
    for (const auto& r : results) EXPECT_TRUE(r.has_value()) << r.error().render();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(repo.base)) {
      names.push_back(e.path().filename().string());
    }
    // One exact name also rules out leftover ".init-" folders.
    EXPECT_EQ(names, std::vector<std::string>{path_key(repo.root)});
    EXPECT_TRUE(fs::exists(store.git_dir + "/HEAD"));
  }
}

// The parent of "/" is "/" itself, so the call must stop before it creates anything.
TEST(InitStoreRepo, GitFolderWithoutParentIsRefused) {
  GitStore store{"/", "/", ".", std::nullopt};
  auto r = init_store_repo(store);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "스냅숏 폴더 자리가 없다");
}

TEST(EnsureRawAttributes, OldStoreIsSetUpOnceAndLosesAConvertedIndex) {
  Repo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all();
  repo.git({"config", "core.autocrlf", "input"});
  // The folder holds only an index and no repository, which is enough because
  // ensure_raw_attributes merely writes and removes files here.
  const std::string dir = repo.base + "/old";
  fs::create_directories(dir);
  std::ofstream(dir + "/index") << "stale";

  auto first = ensure_raw_attributes(dir, repo.root);
  ASSERT_TRUE(first.has_value());
  // "input" counts as a conversion, hence the true result and the lost index.
  EXPECT_TRUE(*first);
  EXPECT_EQ(read_file(dir + "/info/attributes"), kRawAttributes);
  EXPECT_FALSE(fs::exists(dir + "/index"));

  // With the marker in place only the marker is tested.
  fs::remove(dir + "/info/attributes");
  std::ofstream(dir + "/index") << "kept";
  auto second = ensure_raw_attributes(dir, repo.root);
  ASSERT_TRUE(second.has_value());
  // The setting is still "input", yet the result is now false and the new index stays: the marker
  // ends the call before the configuration is read.
  EXPECT_FALSE(*second);
  EXPECT_FALSE(fs::exists(dir + "/info/attributes"));
  EXPECT_TRUE(fs::exists(dir + "/index"));
}

// ---- store queries and path rules ----

TEST(LeftOutPaths, SecretsAndIgnoredPathsOnce) {
  Repo repo;
  repo.write(".gitignore", "*.log\n.env.local\n");
  auto store = *open_git_store(repo.base, repo.root);
  // None of these files exist; the paths are judged by name. "id_rsa" matches no ignore pattern,
  // so it can only come from the secret test.
  auto out = left_out_paths(store, {"a.txt", "x.log", ".env.local", "id_rsa", "dir/b.c"});
  ASSERT_TRUE(out.has_value()) << out.error().render();
  EXPECT_EQ(*out, (PathSet{".env.local", "id_rsa", "x.log"}));

  auto none = left_out_paths(store, {"a.txt"});  // check-ignore exits 1, prints nothing
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  // Without the repository's ".git" only the secret test applies.
  GitStore bare{store.git_dir, repo.base, ".", repo.base};
  // "x.log" is no longer left out, because there is no repository here whose ignore rules could
  // apply.
  EXPECT_EQ(*left_out_paths(bare, {"x.log", "id_rsa"}), (PathSet{"id_rsa"}));
}

TEST(HashQueries, AgreeWithGitAndCreateNothingForAnEmptyList) {
  Repo repo;
  // With the attributes below, a converting hash would be that of "one" with a plain newline. The
  // expected ids use --no-filters, so they match only if the carriage return is kept.
  repo.write("a b.txt", "one\r\n");
  // This name would pass for an option if it were handed to git without protection.
  repo.write("-x.txt", "two\n");
  repo.write("한글.txt", "셋\n");
  repo.write(".gitattributes", "*.txt text eol=crlf\n");
  auto store = *open_git_store(repo.base, repo.root);

  auto empty = hash_paths(store, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // An empty list must return before the store, or even its base folder, is made.
  EXPECT_FALSE(fs::exists(repo.base));

  auto ids = hash_paths(store, {"a b.txt", "-x.txt", "한글.txt"});
  ASSERT_TRUE(ids.has_value()) << ids.error().render();
  // Raw content, no conversions: the ids of the bytes as they are.
  const std::vector<std::string> expected{
      test::trimmed(repo.git({"hash-object", "--no-filters", "--", "a b.txt"})),
      test::trimmed(repo.git({"hash-object", "--no-filters", "--", "-x.txt"})),
      test::trimmed(repo.git({"hash-object", "--no-filters", "--", "한글.txt"}))};
  EXPECT_EQ(*ids, expected);
  // The same bytes without a file must give the same id as the file did.
  EXPECT_EQ(*hash_blob(store, "one\r\n"), expected[0]);
}

TEST(StoreListings, IndexedAndIgnoredUnderThePrefix) {
  Repo repo;
  repo.write(".gitignore", "*.tmp\n");
  repo.write("w/a.txt", "a");
  repo.write("w/b.tmp", "b");
  repo.write("other.txt", "o");
  repo.commit_all();
  auto store = *open_git_store(repo.base, repo.root + "/w");
  ASSERT_TRUE(init_store_repo(store).has_value());
  // Paths stay relative to the top of the repository, so the result is "w/a.txt" and not "a.txt".
  // other.txt is indexed too but lies outside the prefix.
  EXPECT_EQ(*indexed_paths(store), (PathSet{"w/a.txt"}));
  // b.tmp was never committed, since "add -A" passes over ignored files.
  EXPECT_EQ(*list_ignored(store), (std::vector<std::string>{"w/b.tmp"}));
  EXPECT_TRUE(repack_store(store, "1.hour.ago").has_value());
}

TEST(PathsUnder, ThePrefixAndWhatLiesBelowIt) {
  // "wx/a" and "w.txt" share the leading letter but not the whole component, and "other/w/a" has
  // it in the wrong place.
  const std::vector<std::string> listing{"w", "w/a", "w/b/c", "wx/a", "w.txt", "other/w/a"};
  EXPECT_EQ(paths_under(listing, "w"), (PathSet{"w", "w/a", "w/b/c"}));
  EXPECT_EQ(paths_under(listing, "w/b"), (PathSet{"w/b/c"}));
  EXPECT_EQ(paths_under(listing, "."), PathSet(listing.begin(), listing.end()));
}

TEST(TryTakeLock, StaleLockIsClearedByOneAttemptAndTakenByTheNext) {
  testing_support::TempDir dir;
  const std::string lock = dir.file("orvo-pack.lock");
  EXPECT_TRUE(try_take_lock(lock));
  EXPECT_FALSE(try_take_lock(lock));
  // Moves the file's times back by the given minutes; a negative number puts them in the future.
  auto age = [&](int minutes) {
    const time_t t = time(nullptr) - minutes * 60;
    utimbuf times{t, t};
    utime(lock.c_str(), &times);
  };
  // 59 and 61 minutes lie on either side of the one-hour limit.
  age(59);
  EXPECT_FALSE(try_take_lock(lock));
  EXPECT_TRUE(fs::exists(lock));
  // A time in the future gives a negative age, which must not count as stale.
  age(-5);  // in the future
  EXPECT_FALSE(try_take_lock(lock));
  EXPECT_TRUE(fs::exists(lock));
  age(61);
  // The attempt that removes a stale lock still reports failure. Only the next call creates the
  // file and owns it.
  EXPECT_FALSE(try_take_lock(lock));
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_TRUE(try_take_lock(lock));
}

TEST(DayNumber, WholeDaysSince1970) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // 86401 seconds are one day and one second, giving 1; one second short of a day gives 0. Times
  // before 1970 also give 0.
  EXPECT_EQ(day_number(system_clock::time_point(seconds(86400 + 1))), 1u);
  EXPECT_EQ(day_number(system_clock::time_point(seconds(86399))), 0u);
  EXPECT_EQ(day_number(system_clock::time_point(seconds(-5))), 0u);
}

TEST(IsCleanRelPath, Table) {
  // A component is refused when it is empty, "." or "..", while "..." is an ordinary name. The
  // explicit length of 3 keeps the NUL inside the string, which would otherwise end at "a".
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"a/b c/한.txt", true},
      {"-x", true},
      {"", false},
      {"/a", false},
      {"a//b", false},
      {"a/", false},
      {"a/./b", false},
      {"../a", false},
      {"a/..", false},
      {"a\\b", false},
      {"c:x", false},
      {std::string("a\0b", 3), false},
      {".hidden", true},
      {"...", true},
  };
  for (const auto& [path, clean] : cases) EXPECT_EQ(is_clean_rel_path(path), clean) << path;
}

TEST(ParentsArePlainDirs, LinksAndFilesOnTheWayAreRefused) {
  testing_support::TempDir dir;
  dir.write("real/f.txt", "x");
  dir.write("file", "x");
  fs::create_directory_symlink(dir.file("real"), dir.file("link"));
  EXPECT_TRUE(parents_are_plain_dirs(dir.path(), "real/f.txt"));
  // Parents that do not exist yet are accepted; only an existing link or file on the way is
  // refused.
  EXPECT_TRUE(parents_are_plain_dirs(dir.path(), "new/deeper/f.txt"));
  EXPECT_TRUE(parents_are_plain_dirs(dir.path(), "top.txt"));
  // The link leads to a real folder that holds f.txt, and is refused all the same.
  EXPECT_FALSE(parents_are_plain_dirs(dir.path(), "link/f.txt"));
  EXPECT_FALSE(parents_are_plain_dirs(dir.path(), "file/f.txt"));
}

}  // namespace
}  // namespace snapshot::git
