/*
 * Checks the snapshot code against real git repositories built in temporary folders. Most tests
 * write files, open a store on the repository, call write_snapshot_tree and then read the result
 * back through list_tree, changed_paths, diff_rows or tree_file_patch. Where git can answer the
 * same question, its own output is the reference. Some tests use a store whose folders do not
 * exist, so that a successful answer proves git was not needed. The upkeep gate in write_tree.cc
 * is state shared by the whole test process, which the gate's own test has to allow for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "snapshot/git/pack.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/read_tree.h"
#include "snapshot/git/store.h"
#include "snapshot/git/test_repo.h"
#include "snapshot/git/write_tree.h"

namespace snapshot::git {
namespace {

namespace fs = std::filesystem;
using test::Repo;

// Keeps the listing's own order, so the vectors it is compared with must be written in byte order
// of the paths: '-' before '.', letters after both, Hangul last.
std::vector<std::string> paths_of(const TreeListing& listing) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : listing) out.push_back(path);
  return out;
}

// Runs git on the store directly, the way a person would compare two trees.
std::string store_git(const GitStore& s, std::vector<std::string> args) {
  // Global options have to stand before the subcommand, hence the insertion at the front. With
  // core.quotepath off git prints non-ASCII names as they are instead of as octal escapes, so its
  // output can be compared with paths in this source.
  args.insert(args.begin(), {"--git-dir", s.git_dir, "-c", "core.quotepath=false"});
  return test::git_in(s.work_tree, args);
}

// A repository with one of every kind of path a snapshot must keep or leave out.
struct Fixture {
  Repo repo;
  GitStore store;
  Fixture() {
    // What is written up to commit_all is tracked by the user's repository; the later files are
    // untracked. The two groups reach the snapshot by different routes: the copied index and the
    // listing of untracked files.
    repo.write(".gitignore", "*.tmp\n");
    repo.write("a.txt", "one\ntwo\nthree\n");
    repo.write(".env", "TOKEN=tracked-secret\n");
    repo.write("del.txt", "gone soon\n");
    repo.commit_all();
    repo.write("new file.txt", "spaces\n");
    repo.write("한글 이름.txt", "안녕\n");
    repo.write("-dash.txt", "dash\n");
    repo.write("scratch.tmp", "ignored by git\n");
    repo.write("node_modules/pkg/index.js", "skipped by the rules\n");
    repo.write("id_rsa", "untracked secret\n");
    // The limit itself is still allowed, because is_big_file tests for strictly more than
    // kBigFileBytes. One byte more, as in big.bin, leaves the file out.
    repo.write("edge.bin", std::string(kBigFileBytes, 'e'));
    repo.write("big.bin", std::string(kBigFileBytes + 1, 'b'));
    // is_big_file uses lstat and passes over links, so this link is stored although the file it
    // points to is not.
    fs::create_symlink("big.bin", repo.root + "/big-link");
    store = *open_git_store(repo.base, repo.root);
  }
};

TEST(WriteSnapshotTree, LeavesOutWhatMustNotBeStoredAndTouchesNothingOfTheUser) {
  Fixture f;
  // Taken before the first write and compared after the second, so a change to the user's index,
  // objects or refs by either of them would show.
  const auto user_git = test::folder_bytes(f.repo.root + "/.git");
  auto tree = write_snapshot_tree(f.store);
  ASSERT_TRUE(tree.has_value()) << tree.error().render();
  auto listing = list_tree(f.store, *tree);
  ASSERT_TRUE(listing.has_value()) << listing.error().render();
  // Each absent path is dropped at its own step: .env is removed from the copied index as a
  // secret, scratch.tmp is already excluded from git's listing of untracked files, and big.bin is
  // skipped for its size.
  EXPECT_EQ(paths_of(*listing),
            (std::vector<std::string>{"-dash.txt", ".gitignore", "a.txt", "big-link", "del.txt",
                                      "edge.bin", "new file.txt", "한글 이름.txt"}));
  // In git's trees 120000 marks a symbolic link and 100644 a regular file that is not executable.
  EXPECT_EQ((*listing)["big-link"].mode, "120000");
  EXPECT_EQ((*listing)["a.txt"].mode, "100644");
  // hash-object without -w computes the blob id and stores nothing, so it does not disturb the
  // byte comparison of .git further down.
  EXPECT_EQ((*listing)["a.txt"].id, test::trimmed(f.repo.git({"hash-object", "--", "a.txt"})));

  // Unchanged work tree: the same tree again.
  EXPECT_EQ(write_snapshot_tree(f.store), *tree);
  EXPECT_EQ(test::folder_bytes(f.repo.root + "/.git"), user_git);
  // This has to follow the byte comparison: git status may refresh and rewrite the user's index on
  // its own.
  EXPECT_EQ(f.repo.git({"status", "--porcelain", "--", "a.txt"}), "");

  // No temporary index is left behind.
  for (const auto& e : fs::directory_iterator(f.store.git_dir)) {
    // The prefix must match the temporary name built in write_snapshot_tree_listed. After a
    // successful write that name is gone, either renamed over the store's index or unlinked when
    // git left the linked index unchanged.
    EXPECT_FALSE(e.path().filename().string().starts_with("index.orvo-")) << e.path();
  }
}

// The store's index starts as a copy of the user's; flags that make git
// trust an entry over the file must not come with it.
TEST(WriteSnapshotTree, LocalEditsOfFlaggedEntriesAreRecorded) {
  Repo repo;
  repo.write("assumed.txt", "committed\n");
  repo.write("skipped.txt", "committed\n");
  repo.commit_all();
  // With either flag set, diff-files would not report the edit, and the tree would keep the
  // committed content.
  repo.git({"update-index", "--assume-unchanged", "assumed.txt"});
  repo.git({"update-index", "--skip-worktree", "skipped.txt"});
  repo.write("assumed.txt", "local edit\n");
  repo.write("skipped.txt", "local edit too\n");
  const GitStore store = *open_git_store(repo.base, repo.root);
  auto tree = write_snapshot_tree(store);
  ASSERT_TRUE(tree.has_value()) << tree.error().render();
  auto listing = list_tree(store, *tree);
  ASSERT_TRUE(listing.has_value()) << listing.error().render();
  for (const char* name : {"assumed.txt", "skipped.txt"})
    EXPECT_EQ((*listing)[name].id, test::trimmed(repo.git({"hash-object", "--", name}))) << name;
  // The user's flags stay as they were.
  EXPECT_EQ(repo.git({"ls-files", "-v", "assumed.txt", "skipped.txt"}),
            "h assumed.txt\nS skipped.txt\n");
}

// git would block reading a FIFO, or refuse to add it and so fail every
// snapshot of the repository.
TEST(WriteSnapshotTree, SpecialFilesAreLeftOutWithoutReadingThem) {
  Repo repo;
  repo.write("kept.txt", "kept\n");
  repo.write("was-file", "tracked\n");
  repo.commit_all();
  // The tracked path becomes a FIFO while the index still holds it as a file, so it must be taken
  // out of the index. The new pipe below has no entry and only has to be kept from being added.
  fs::remove(repo.root + "/was-file");
  ASSERT_EQ(mkfifo((repo.root + "/was-file").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((repo.root + "/new-pipe").c_str(), 0600), 0);
  const GitStore store = *open_git_store(repo.base, repo.root);
  auto tree = write_snapshot_tree(store);
  ASSERT_TRUE(tree.has_value()) << tree.error().render();
  auto listing = list_tree(store, *tree);
  ASSERT_TRUE(listing.has_value()) << listing.error().render();
  EXPECT_EQ(paths_of(*listing), std::vector<std::string>{"kept.txt"});
  // A second write starts from the index the first one left, with the pipes still on disk, and
  // must succeed too.
  EXPECT_TRUE(write_snapshot_tree(store).has_value());
}

TEST(WriteSnapshotTree, ChangesSinceTheLastTreeAndTheComparisonsAgreeWithGit) {
  Fixture f;
  const std::string before = *write_snapshot_tree(f.store);
  f.repo.write("a.txt", "one\n2\nthree\nfour\n");
  fs::remove(f.repo.root + "/del.txt");
  f.repo.write("한글 이름.txt", "안녕\n하세요\n");
  // The length is given because the text starts with a NUL byte, where a plain C string would end:
  // 3 control bytes and 6 letters make 9. The NUL is also what makes git treat the file as binary.
  f.repo.write("blob.dat", std::string("\0\1\2binary", 9));
  f.repo.write(".gitignore", "*.tmp\nnew file.txt\n");  // ignored now, but unchanged: stays
  f.repo.write("credentials.json", "{}");
  const std::string after = *write_snapshot_tree(f.store);
  ASSERT_NE(before, after);

  const auto listing = *list_tree(f.store, after);
  EXPECT_FALSE(listing.contains("del.txt"));
  EXPECT_FALSE(listing.contains("credentials.json"));
  EXPECT_TRUE(listing.contains("blob.dat"));
  EXPECT_TRUE(listing.contains("new file.txt"));  // ignored now, but it did not change

  auto changed = changed_paths(f.store, before, after);
  ASSERT_TRUE(changed.has_value()) << changed.error().render();
  EXPECT_EQ(*changed, (std::vector<std::string>{".gitignore", "a.txt", "blob.dat", "del.txt",
                                                "한글 이름.txt"}));

  // The last four paths are three oddly written ones and one that is in neither tree. They yield
  // no row and do not make the call fail. The changed .gitignore is not asked for, so it gets no
  // row either.
  const std::vector<std::string> wanted{"a.txt",  "del.txt", "blob.dat", "한글 이름.txt",
                                        "a.txt/", "a\\b",    "x//y",     "not-there"};
  auto rows = diff_rows(f.store, before, after, wanted);
  ASSERT_TRUE(rows.has_value()) << rows.error().render();
  // Rows come in path order, not in the order asked for. For a.txt, "two" became "2" and "four"
  // was appended, which gives 2 lines added and 1 deleted.
  const std::vector<TreeDiffRow> expected{
      {"a.txt", "modified", 2, 1, false},
      {"blob.dat", "added", 0, 0, true},
      {"del.txt", "deleted", 0, 1, false},
      {"한글 이름.txt", "modified", 1, 0, false},
  };
  EXPECT_EQ(*rows, expected);
  // The counts are git's own.
  const std::string numstat = store_git(f.store, {"diff-tree", "-r", "--numstat", before, after});
  EXPECT_NE(numstat.find("2\t1\ta.txt\n"), std::string::npos) << numstat;
  // numstat prints dashes for a binary file; the row for it carries 0 and 0 with the binary flag
  // set.
  EXPECT_NE(numstat.find("-\t-\tblob.dat\n"), std::string::npos) << numstat;

  for (const std::string path : {"a.txt", "한글 이름.txt", "del.txt"}) {
    auto patch = tree_file_patch(f.store, before, after, path);
    ASSERT_TRUE(patch.has_value()) << patch.error().render();
    // The patch must equal git's byte for byte. The ":(literal)" prefix stops git from reading
    // wildcard characters in the path as a pattern.
    EXPECT_EQ(*patch, store_git(f.store, {"diff-tree", "-p", "-r", "--no-renames", before, after,
                                          "--", ":(literal)" + path}));
    EXPECT_NE(patch->find("@@"), std::string::npos) << path;
  }

  // A path with a leading dash goes to git as a path, not an option.
  f.repo.write("-dash.txt", "dash\nmore\n");
  // The patch below runs from the second tree to this one, so the added line is the sole change to
  // the file between them.
  const std::string third = *write_snapshot_tree(f.store);
  auto dash = tree_file_patch(f.store, after, third, "-dash.txt");
  ASSERT_TRUE(dash.has_value()) << dash.error().render();
  EXPECT_NE(dash->find("+more"), std::string::npos);
}

TEST(WriteSnapshotTree, RepositoryConfigurationStartsNoProgram) {
  Fixture f;
  const std::string marker = f.repo.dir.file("ran");
  // The script's only effect is to create the marker file, so the marker's absence at the end
  // shows that it was not started.
  const std::string hook = f.repo.dir.write("hook.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
  fs::permissions(hook, fs::perms::owner_all);
  f.repo.git({"config", "core.fsmonitor", hook});
  f.repo.git({"config", "core.hooksPath", f.repo.dir.path()});
  // post-index-change is the hook git runs after writing an index. The copy takes over the
  // permissions of the original, so those must be set first: git ignores a hook that is not
  // executable.
  fs::copy_file(hook, f.repo.dir.file("post-index-change"));
  f.repo.write("a.txt", "changed\n");
  // Opened anew once the configuration is in place, so the marker check covers opening the store
  // as well as writing the tree.
  auto store = *open_git_store(f.repo.base, f.repo.root);
  auto tree = write_snapshot_tree(store);
  ASSERT_TRUE(tree.has_value()) << tree.error().render();
  EXPECT_TRUE(list_tree(store, *tree)->contains("a.txt"));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(WriteSnapshotTree, SecretAlreadyInTheStoreIndexIsRemoved) {
  Fixture f;
  // An index that holds a secret entry, as a store made by an older build might.
  ASSERT_TRUE(init_store_repo(f.store).has_value());
  store_git(f.store, {"--work-tree", f.repo.root, "update-index", "--add", "--", ".env"});
  // Guards the setup: if the entry had not gone in, the checks below would pass without any
  // removal having taken place.
  ASSERT_NE(store_git(f.store, {"ls-files"}).find(".env"), std::string::npos);
  const std::string tree = *write_snapshot_tree(f.store);
  EXPECT_FALSE(list_tree(f.store, tree)->contains(".env"));
  // The index is checked as well as the tree, since the next snapshot starts from it.
  EXPECT_EQ(store_git(f.store, {"ls-files", "--", ".env"}), "");
}

TEST(WriteSnapshotTree, OnlyTheWorkFolderIsRefreshed) {
  Repo repo;
  repo.write("w/a.txt", "a\n");
  repo.write("other/b.txt", "b\n");
  repo.commit_all();
  repo.write("w/new.txt", "n\n");
  repo.write("other/new.txt", "n\n");
  // The store's prefix is the folder w, and the pathspec made from it limits both the search for
  // changes and the one for untracked files. Entries elsewhere stay as the copied index has them,
  // so other/b.txt is kept and other/new.txt is not picked up.
  auto store = *open_git_store(repo.base, repo.root + "/w");
  const auto paths = paths_of(*list_tree(store, *write_snapshot_tree(store)));
  EXPECT_EQ(paths, (std::vector<std::string>{"other/b.txt", "w/a.txt", "w/new.txt"}));
}

TEST(WriteSnapshotTree, NestedRepositoriesAddNothing) {
  // The scan records each of these folders as a repository not looked into:
  // a repository without commits, one whose ".git" is an empty folder or a
  // link file to nowhere, and one with a commit.
  Repo repo;
  repo.write("top.txt", "t\n");
  repo.write("fresh/n.txt", "n\n");
  test::git_in(repo.root + "/fresh", {"init", "-q"});
  repo.write("blank/b.txt", "b\n");
  fs::create_directories(repo.root + "/blank/.git");
  repo.write("pointer/p.txt", "p\n");
  repo.write("pointer/.git", "gitdir: /nonexistent\n");
  // This repository lies two levels down, so a check of the top folder alone would not find its
  // ".git".
  repo.write("deep/done/d.txt", "d\n");
  test::git_in(repo.root + "/deep/done", {"init", "-q"});
  // The identity is passed on the command line so that the commit does not depend on the machine's
  // git configuration. Nothing was added, hence --allow-empty.
  test::git_in(repo.root + "/deep/done", {"-c", "user.email=t@example.com", "-c", "user.name=t",
                                          "commit", "-q", "--allow-empty", "-m", "c"});
  auto store = *open_git_store(repo.base, repo.root);
  const auto tree = write_snapshot_tree(store);
  ASSERT_TRUE(tree.has_value()) << tree.error().render();
  EXPECT_EQ(paths_of(*list_tree(store, *tree)), std::vector<std::string>{"top.txt"});
}

TEST(WriteSnapshotTree, AnUnchangedWriteListsTheIndexAsTheQueriesDo) {
  Repo repo;
  repo.write(".gitignore", "out/\n*.tmp\n");
  repo.write("w/a.txt", "a\n");
  repo.write("w/out/x.txt", "x\n");
  repo.write("w/b.tmp", "b\n");
  // The name wx begins with w but is a different folder: its file must not appear among the paths
  // under the prefix.
  repo.write("wx/c.txt", "c\n");
  repo.commit_all();
  repo.write("w/new.txt", "n\n");
  auto store = *open_git_store(repo.base, repo.root + "/w");

  auto first = write_snapshot_tree_listed(store);
  ASSERT_TRUE(first.has_value()) << first.error().render();
  // The index was listed before the addition, so after this write the listing would be out of date
  // and is not handed out.
  EXPECT_FALSE(first->listings.has_value()) << "w/new.txt was added";
  auto second = write_snapshot_tree_listed(store);
  ASSERT_TRUE(second.has_value()) << second.error().render();
  EXPECT_EQ(second->tree, first->tree);
  // Now nothing was removed or added, so the listings read before the write still describe the
  // index and are returned with the tree.
  ASSERT_TRUE(second->listings.has_value());
  EXPECT_EQ(second->listings->indexed, *indexed_paths(store));
  EXPECT_EQ(second->listings->indexed, (PathSet{"w/a.txt", "w/new.txt"}));
  EXPECT_EQ(second->listings->ignored, *list_ignored(store));
  // A folder that is ignored as a whole is one entry with a trailing slash; the files in it are
  // not listed.
  EXPECT_EQ(second->listings->ignored, (std::vector<std::string>{"w/b.tmp", "w/out/"}));
}

TEST(WriteSnapshotTree, ManyNewFilesGoIntoOnePack) {
  Repo repo;
  // Exactly the threshold is enough, as pack_when_many turns back only below it. The contents
  // differ from file to file because equal contents would share one blob and lower the object
  // count.
  for (size_t i = 0; i < kLooseObjectThreshold; ++i) {
    repo.write("many/" + std::to_string(i) + ".txt", "file " + std::to_string(i) + "\n");
  }
  auto store = *open_git_store(repo.base, repo.root);
  const auto tree = write_snapshot_tree(store);
  ASSERT_TRUE(tree.has_value()) << tree.error().render();
  EXPECT_EQ(list_tree(store, *tree)->size(), kLooseObjectThreshold);
  const std::string counts = store_git(store, {"count-objects", "-v"});
  EXPECT_NE(counts.find("\npacks: 1\n"), std::string::npos) << counts;
  // The pack holds one blob per file and nothing else; the tree objects come from the separate
  // write-tree run. This rests on git 2.37 or later, as update_index_packs says no for older
  // versions.
  EXPECT_NE(counts.find("\nin-pack: " + std::to_string(kLooseObjectThreshold) + "\n"),
            std::string::npos)
      << counts;
  EXPECT_EQ(store_git(store, {"cat-file", "blob", *tree + ":many/7.txt"}), "file 7\n");
}

TEST(WriteSnapshotTree, MissingWorkTreeIsTheEmptyTreeWithoutAStore) {
  testing_support::TempDir dir;
  GitStore store{dir.file("store/x"), dir.file("missing"), ".", std::nullopt};
  // The work tree is checked before init_store_repo is called, which is why not even the parent
  // folder of the store exists at the end.
  EXPECT_EQ(write_snapshot_tree(store), std::string(kEmptyTree));
  dir.write("file", "x");
  // A work tree that is a regular file is treated like a missing one.
  store.work_tree = dir.file("file");
  EXPECT_EQ(write_snapshot_tree(store), std::string(kEmptyTree));
  EXPECT_FALSE(fs::exists(dir.file("store")));
}

TEST(UpdateSnapshotRef, KeepsTheTreeUnderTodaysRef) {
  Fixture f;
  const std::string tree = *write_snapshot_tree(f.store);
  ASSERT_TRUE(update_snapshot_ref(f.store, tree).has_value());
  EXPECT_EQ(store_git(f.store, {"for-each-ref", "--format=%(refname)", "refs/orvo/"}),
            "refs/orvo/" + std::to_string(today_day_number()) + "/" + tree + "\n");

  GitStore nowhere{"/nonexistent/store", "/nonexistent", ".", std::nullopt};
  // The empty tree returns before any git command, so even a store that does not exist gives
  // success. The id check comes earlier still, and the 39-character id below fails there.
  EXPECT_TRUE(update_snapshot_ref(nowhere, kEmptyTree).has_value());
  auto bad = update_snapshot_ref(nowhere, std::string(39, 'a'));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().render(), "tree 값이 이상하다");
}

TEST(UpkeepGate, OnePackingPerSixHundredSeconds) {
  using namespace std::chrono_literals;
  // Earlier tests that wrote a tree have already set the shared start time. This test in turn
  // leaves it about a day ahead, so later writes in the same process get no packing turn.
  const auto t0 = std::chrono::steady_clock::now() + 24h;  // after any earlier start
  EXPECT_TRUE(take_upkeep_turn(t0));
  EXPECT_FALSE(take_upkeep_turn(t0 + 10s));
  // The elapsed time is cut to whole seconds: 599.999 s counts as 599 and is refused, and 600 s is
  // the first to pass.
  EXPECT_FALSE(take_upkeep_turn(t0 + 599s + 999ms));
  EXPECT_TRUE(take_upkeep_turn(t0 + 600s));
}

TEST(IsBigFile, OnlyRegularFilesPastTheLimit) {
  testing_support::TempDir dir;
  dir.write("big", std::string(kBigFileBytes + 1, 'x'));
  dir.write("edge", std::string(kBigFileBytes, 'x'));
  fs::create_symlink("big", dir.file("link"));
  GitStore store{"/unused", dir.path(), ".", std::nullopt};
  EXPECT_TRUE(is_big_file(store, "big"));
  EXPECT_FALSE(is_big_file(store, "edge"));
  // lstat looks at the link itself, not at the big file behind it. A path where lstat fails, as in
  // the next check, counts as not big.
  EXPECT_FALSE(is_big_file(store, "link"));
  EXPECT_FALSE(is_big_file(store, "missing"));
}

TEST(ReadTree, EmptyTreeAndEqualIdsNeedNoGit) {
  GitStore nowhere{"/nonexistent/store", "/nonexistent", ".", std::nullopt};
  const std::string tree(kEmptyTree);
  EXPECT_TRUE(list_tree(nowhere, tree)->empty());
  EXPECT_TRUE(changed_paths(nowhere, tree, tree)->empty());
  EXPECT_TRUE(diff_rows(nowhere, tree, tree, {"a"})->empty());
  // The two ids differ here, but with no paths requested there is nothing to ask git.
  EXPECT_TRUE(diff_rows(nowhere, tree, std::string(40, 'a'), {})->empty());

  // The length is right, but g is not a hexadecimal digit.
  auto bad = changed_paths(nowhere, tree, std::string(40, 'g'));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().render(), "tree 값이 이상하다");
  // The tree id is tested before the path.
  EXPECT_EQ(tree_file_patch(nowhere, "x", tree, ".env").error().render(), "tree 값이 이상하다");
}

TEST(ReadTree, UpperCaseEmptyTreeGoesThroughGit) {
  Repo repo;
  auto store = *open_git_store(repo.base, repo.root);
  // To git this is the same id, but it does not equal kEmptyTree as text, so the shortcut is not
  // taken. The HEAD file checked at the end shows that the store was set up for the call.
  std::string upper(kEmptyTree);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto listing = list_tree(store, upper);
  ASSERT_TRUE(listing.has_value()) << listing.error().render();
  EXPECT_TRUE(listing->empty());
  EXPECT_TRUE(fs::exists(store.git_dir + "/HEAD"));
}

TEST(TreeFilePatch, HiddenPathsAreRefusedBeforeGitRuns) {
  Repo repo;
  repo.write(".gitignore", "*.log\n");
  GitStore store = *open_git_store(repo.base, repo.root);
  const std::string tree(kEmptyTree);
  // Secret names, a path ignored by the repository, one that climbs out of it, a doubled slash and
  // the empty path. Both trees are equal, so the refusal has to come before any shortcut for equal
  // ids.
  for (const std::string path : {".env", "id_rsa", "x.log", "../a.txt", "a//b", ""}) {
    auto r = tree_file_patch(store, tree, tree, path);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().render(), "보일 수 없는 경로다: " + path);
  }
  EXPECT_FALSE(fs::exists(store.git_dir));
}

// One git run reads both the status and the counts: paths that could be taken
// for part of git's listing must still land on their own rows. A path may
// begin with ':', as git's descriptions do, or hold spaces, a line feed or
// non-ASCII letters; a move is a deletion and an addition; a file may become
// a folder or a link; and a changed path the user's repository ignores now is
// never reported.
TEST(DiffRows, EveryKindOfChangeGetsItsOwnStatusAndCounts) {
  Repo repo;
  repo.write(":colon.txt", "a\n");
  repo.write("sp ace.txt", "a\n");
  repo.write("nl\nname.txt", "a\n");
  repo.write("ünï.txt", "a\n");
  repo.write("moved.txt", "m1\nm2\n");
  repo.write("bin.dat", std::string("\0\1x", 3));
  repo.write("d", "file\n");
  repo.write("link", "x\n");
  repo.write("late.txt", "a\n");
  repo.commit_all();
  const GitStore store = *open_git_store(repo.base, repo.root);
  const std::string before = *write_snapshot_tree(store);

  repo.write(":colon.txt", "a\nb\nc\n");
  repo.write("sp ace.txt", "a\nb\n");
  repo.write("nl\nname.txt", "b\n");
  fs::remove(repo.root + "/ünï.txt");
  fs::rename(repo.root + "/moved.txt", repo.root + "/moved-to.txt");
  repo.write("bin.dat", std::string("\0\1y", 3));
  // The file has to go before a folder of the same name can be created.
  fs::remove(repo.root + "/d");
  repo.write("d/in.txt", "in\n");
  fs::remove(repo.root + "/link");
  fs::create_symlink("moved-to.txt", repo.root + "/link");
  repo.write(".gitignore", "late.txt\n");
  // The file is already in the index, and .gitignore does not affect tracked files, so the edit
  // still reaches the second tree.
  repo.write("late.txt", "a\nb\n");
  const std::string after = *write_snapshot_tree(store);
  // The file the repository ignores now differs between the two trees.
  const auto late_entry = [&](const std::string& tree) -> std::optional<TreeEntry> {
    const TreeListing listing = *list_tree(store, tree);
    const auto it = listing.find("late.txt");
    if (it == listing.end()) return std::nullopt;
    return it->second;
  };
  // Without this check a missing row for late.txt could simply mean that the file had not changed.
  // An absent entry is nullopt, so a removal would count as a difference too.
  ASSERT_NE(late_entry(before), late_entry(after));

  const std::vector<std::string> wanted{".gitignore", ":colon.txt", "sp ace.txt",   "nl\nname.txt",
                                        "ünï.txt",    "moved.txt",  "moved-to.txt", "bin.dat",
                                        "d",          "d/in.txt",   "link",         "late.txt",
                                        "not-there"};
  auto rows = diff_rows(store, before, after, wanted);
  ASSERT_TRUE(rows.has_value()) << rows.error().render();
  // Byte order puts "moved-to.txt" before "moved.txt", as '-' sorts below '.'. The link counts 1
  // and 1 because git stores its target as one line of text, which replaces the line the file
  // held.
  const std::vector<TreeDiffRow> expected{
      {".gitignore", "added", 1, 0, false},      {":colon.txt", "modified", 2, 0, false},
      {"bin.dat", "modified", 0, 0, true},       {"d", "deleted", 0, 1, false},
      {"d/in.txt", "added", 1, 0, false},        {"link", "modified", 1, 1, false},
      {"moved-to.txt", "added", 2, 0, false},    {"moved.txt", "deleted", 0, 2, false},
      {"nl\nname.txt", "modified", 1, 1, false}, {"sp ace.txt", "modified", 1, 0, false},
      {"ünï.txt", "deleted", 0, 1, false},
  };
  EXPECT_EQ(*rows, expected);

  // Only the requested paths get rows, whatever else changed.
  auto some = diff_rows(store, before, after, {":colon.txt", "moved.txt"});
  ASSERT_TRUE(some.has_value()) << some.error().render();
  EXPECT_EQ(*some, (std::vector<TreeDiffRow>{{":colon.txt", "modified", 2, 0, false},
                                             {"moved.txt", "deleted", 0, 2, false}}));

  // A tree the store lacks is git's failure, not an empty answer.
  auto missing = diff_rows(store, std::string(40, 'a'), after, wanted);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().render().starts_with("git 실패: ")) << missing.error().render();
}

// In a store already set up, git's patch is made while the user's repository
// is asked about the path: the answer still decides, and a patch run that
// fails does not speak for an ignored path.
TEST(TreeFilePatch, IgnoredPathStaysHiddenInAStoreThatIsSetUp) {
  Repo repo;
  repo.write(".gitignore", "*.log\n");
  repo.write("a.txt", "a\n");
  repo.commit_all();
  const GitStore store = *open_git_store(repo.base, repo.root);
  const std::string before = *write_snapshot_tree(store);
  repo.write("a.txt", "a\nb\n");
  const std::string after = *write_snapshot_tree(store);
  // Makes sure the case under test is reached: in a store not yet set up the order of work would
  // be another.
  ASSERT_TRUE(store_is_set_up(store));

  auto shown = tree_file_patch(store, before, after, "a.txt");
  ASSERT_TRUE(shown.has_value()) << shown.error().render();
  EXPECT_NE(shown->find("\n+b\n"), std::string::npos) << *shown;

  const std::string absent(40, 'a');
  // The refusal must read the same whether git could make the patch or failed for lack of the
  // first tree.
  for (const auto& [from, to] : {std::pair{before, after}, std::pair{absent, after}}) {
    auto r = tree_file_patch(store, from, to, "x.log");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().render(), "보일 수 없는 경로다: x.log");
  }
  // The counterpart: with the same absent tree, a path that may be shown does report git's
  // failure.
  auto failed = tree_file_patch(store, absent, after, "a.txt");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().render().starts_with("git 실패: ")) << failed.error().render();
}

TEST(ParseCount, NumstatFields) {
  // One leading plus is allowed, and the rest must be digits to the end. The largest 64-bit value
  // is still read, while one more gives 0 instead of wrapping around. A dash, numstat's mark for
  // binary files, is 0 as well.
  const std::pair<std::string, uint64_t> cases[] = {
      {"12", 12},
      {"+7", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"1a", 0},
      {"++1", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},
  };
  for (const auto& [field, value] : cases) EXPECT_EQ(parse_count(field), value) << field;
}

}  // namespace
}  // namespace snapshot::git
