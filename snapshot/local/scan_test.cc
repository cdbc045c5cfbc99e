/*
 * Runs both scans over small real trees and compares the files found, in order, with the entries
 * the scan decided itself. The tests outside git share a fixture that builds a work folder and
 * scans it with fresh rules; the git test works on a real repository. Between them they cover walk
 * order, the cap and deadline, folder classification, links and special files, and the loading of
 * ignore rules.
 */
#include "snapshot/local/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "snapshot/git/test_repo.h"
#include "testing/process.h"

namespace snapshot::scan {
namespace {

using marks::Entry;
using marks::Why;
using testing_support::TempDir;

struct Fixture {
  TempDir dir;
  // canonical needs an existing path, so "/work" is added afterwards; the constructor creates that
  // folder. `dir` has to be declared before `root` for the same reason.
  std::string root = std::filesystem::canonical(dir.path()).string() + "/work";
  local::SnapshotContext ctx;

  Fixture() {
    std::filesystem::create_directories(root);
    ctx.folder = root;
    ctx.excluded = {root + "/.orvo-data"};
  }
  void write(const std::string& rel, const std::string& content = "x") const {
    dir.write("work/" + rel, content);
  }
  void mkdir(const std::string& rel) const {
    std::filesystem::create_directories(root + "/" + rel);
  }
  ScanResult scan(uint64_t cap = 50'000, Deadline deadline = Deadline::max()) const {
    // New rules for every call, so a .gitignore loaded by one scan cannot affect the next.
    ignore::IgnoreRules rules = ignore::new_ignore_rules(root);
    return scan_folder(root, "", cap, deadline, ctx, rules);
  }
};

std::vector<std::string> paths_of(const ScanResult& r) {
  std::vector<std::string> out;
  for (const auto& f : r.files) out.push_back(f.path);
  return out;
}

TEST(ScanFolder, WalksLevelByLevelInByteOrderAndRecordsEmptyFolders) {
  Fixture f;
  f.write("a.txt");
  f.write("B.txt");
  f.write("a/z.txt");
  f.write("a/b/deep.txt");
  f.mkdir("a/e");
  const ScanResult r = f.scan();
  // 'B' (0x42) sorts before 'a' (0x61). Folder "a" is only queued while the top is listed, so
  // "a.txt" comes before everything in it, and "a/z.txt" likewise comes before the deeper
  // "a/b/deep.txt".
  EXPECT_EQ(paths_of(r), (std::vector<std::string>{"B.txt", "a.txt", "a/z.txt", "a/b/deep.txt"}));
  EXPECT_EQ(r.entries, (std::map<std::string, Entry>{{"a/e", Entry::dir()}}));
  EXPECT_EQ(r.files[0].full_path, f.root + "/B.txt");
  EXPECT_EQ(r.files[0].size, 1u);

  Fixture empty;
  const ScanResult none = empty.scan();
  EXPECT_TRUE(none.files.empty());
  EXPECT_TRUE(none.entries.empty());
}

TEST(ScanFolder, EntryCapAndDeadlineRecordTheFoldersGivenUp) {
  Fixture f;
  for (const char* name : {"a", "b", "c", "d"}) f.write(name);
  f.write("sub/x");
  const ScanResult capped = f.scan(3);
  EXPECT_EQ(paths_of(capped), (std::vector<std::string>{"a", "b", "c"}));
  // "d" hits the cap and ends the loop before "sub" is reached, so the top folder's entry, under
  // the empty path, is the only one.
  EXPECT_EQ(capped.entries, (std::map<std::string, Entry>{{"", Entry::opaque(Why::Many)}}));

  // Cap 6: the top (1 listed) and its 4 files fill 5; "sub" is listed as the
  // sixth, then its file finds the cap reached.
  const ScanResult queued = f.scan(5);
  EXPECT_EQ(queued.entries.at("sub"), Entry::opaque(Why::Many));

  const ScanResult late =
      f.scan(50'000, std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_TRUE(late.files.empty());
  // Even the start folder is checked against the deadline, so nothing is opened at all.
  EXPECT_EQ(late.entries, (std::map<std::string, Entry>{{"", Entry::opaque(Why::Time)}}));
}

TEST(ScanFolder, ClassifiesFoldersOutsideGit) {
  Fixture f;
  for (const char* rel : {"node_modules/m.js", "target/t.o", "keep/target/t.o", "venv/v.py",
                          "env/pyvenv.cfg", "pyenv/venv/pyvenv.cfg", "cache/CACHEDIR.TAG",
                          "proj/.git/HEAD", "proj/.svn/x", "proj/src.c", ".orvo-data/s"}) {
    f.write(rel);
  }
  // The first rule has no effect, because tool folders are decided before the rules. The second
  // lets "keep/target" in while the top "target" stays ignored.
  f.write(".gitignore", "!node_modules\n!keep/target\n");
  const ScanResult r = f.scan();
  const std::map<std::string, Entry> expected{
      {"cache", Entry::opaque(Why::Folder)},      {"node_modules", Entry::opaque(Why::Folder)},
      {"proj/.git", Entry::opaque(Why::Repo)},    {"proj/.svn", Entry::opaque(Why::Repo)},
      {"pyenv/venv", Entry::opaque(Why::Folder)}, {"target", Entry::opaque(Why::Ignored)},
  };
  EXPECT_EQ(r.entries, expected);
  const auto found = paths_of(r);
  // "venv" has no pyvenv.cfg and "env" has one but not the name, so both are entered; only
  // "pyenv/venv" meets both conditions.
  for (const char* rel : {"venv/v.py", "env/pyvenv.cfg", "keep/target/t.o", "proj/src.c"}) {
    EXPECT_NE(std::ranges::find(found, rel), found.end()) << rel;
  }
  // An excluded folder shows up neither among the files nor, by the exact comparison above, among
  // the entries.
  for (const auto& p : found) EXPECT_FALSE(p.starts_with(".orvo-data")) << p;
}

TEST(ScanFolder, HomeOnlyFoldersAreSkippedOnlyInTheHomeFolder) {
  Fixture f;
  f.write("Library/x");
  f.write("sub/Library/x");
  f.write("AppData/x");
  f.ctx.home = f.root;
  const ScanResult r = f.scan();
  EXPECT_EQ(r.entries, (std::map<std::string, Entry>{{"AppData", Entry::opaque(Why::Folder)},
                                                     {"Library", Entry::opaque(Why::Folder)}}));
  EXPECT_EQ(paths_of(r), std::vector<std::string>{"sub/Library/x"});
}

TEST(ScanFolder, LinksAreListedNeverFollowedAndSpecialFilesLeftOut) {
  Fixture f;
  f.write("real/inside.txt");
  ASSERT_EQ(symlink("real", (f.root + "/to_dir").c_str()), 0);
  ASSERT_EQ(symlink("missing", (f.root + "/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((f.root + "/pipe").c_str(), 0600), 0);
  f.write(std::string("bad\xff") + "name");
  chmod(f.dir.write("work/ro.txt", "r").c_str(), 0444);
  const ScanResult r = f.scan();
  // The link to "real" is listed as an item of the top folder, and "inside.txt" is found once,
  // through the real folder. The pipe and the badly named file are missing here because they
  // become entries.
  EXPECT_EQ(paths_of(r),
            (std::vector<std::string>{"dangling", "ro.txt", "to_dir", "real/inside.txt"}));
  EXPECT_TRUE(r.files[0].link);
  EXPECT_TRUE(r.files[1].read_only);
  EXPECT_FALSE(r.files[1].link);
  EXPECT_TRUE(r.files[2].link);
  EXPECT_EQ(r.entries.at("bad\xEF\xBF\xBDname"), Entry::skip(Why::Name, 0, 0));
  // Kind and reason are compared one by one, since the entry also carries the pipe's modification
  // time, which the test cannot know.
  EXPECT_EQ(r.entries.at("pipe").kind, marks::EntryKind::Skip);
  EXPECT_EQ(r.entries.at("pipe").why, Why::Unreadable);
}

TEST(ScanFolder, FolderRulesAreLoadedWhenTheFolderIsListed) {
  Fixture f;
  f.write("a/.gitignore", "b.txt\n");
  f.write("a/b.txt");
  ignore::IgnoreRules rules = ignore::new_ignore_rules(f.root);
  const ScanResult r = scan_folder(f.root, "", 100, Deadline::max(), f.ctx, rules);
  // The ignored file is still returned along with the .gitignore. Filtering is the caller's job,
  // using the rules object the scan has filled.
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_TRUE(ignore::is_ignored(rules, "a/b.txt", false));
}

TEST(ScanSubfolder, GitClassifierLeavesTheTopGitFolderAndSkipsNestedRepositories) {
  git::test::Repo repo;
  repo.write("nested/.git/HEAD", "x");
  repo.write("nested/n.txt", "x");
  repo.write(".svn/x", "x");
  repo.write(".bzr/x", "x");
  repo.write("out/x", "x");
  repo.write("sub/f.txt", "x");
  local::SnapshotContext ctx;
  ignore::IgnoreRules rules = ignore::new_ignore_rules(repo.root);
  const ScanResult r = scan_subfolder(repo.root, "", 100, Deadline::max(), ctx, rules, {"out"});
  // classify_dir's name lists do not apply inside git: ".bzr" is entered and ".svn" is marked
  // Ignored rather than Repo. The top ".git" has no entry at all.
  EXPECT_EQ(r.entries, (std::map<std::string, Entry>{{".svn", Entry::opaque(Why::Ignored)},
                                                     {"nested", Entry::opaque(Why::Repo)},
                                                     {"out", Entry::opaque(Why::Ignored)}}));
  EXPECT_EQ(paths_of(r), (std::vector<std::string>{".bzr/x", "sub/f.txt"}));

  // Files the tree holds are not returned, but still count toward the cap.
  ignore::IgnoreRules tracked_rules = ignore::new_ignore_rules(repo.root);
  // Listing the top and ".bzr" makes 2 and the tracked ".bzr/x" makes 3, so "sub" is given up at
  // the cap. If tracked files did not count, it would still be entered.
  const ScanResult tracked = scan_subfolder(repo.root, "", 3, Deadline::max(), ctx, tracked_rules,
                                            {"out"}, {".bzr/x", "sub/f.txt"});
  EXPECT_TRUE(tracked.files.empty());
  EXPECT_EQ(tracked.entries.at("sub"), Entry::opaque(Why::Many));

  ignore::IgnoreRules sub_rules = ignore::new_ignore_rules(repo.root);
  const ScanResult only_sub =
      scan_subfolder(repo.root, "sub", 100, Deadline::max(), ctx, sub_rules, {});
  // Paths stay relative to the root, not to the start folder.
  EXPECT_EQ(paths_of(only_sub), std::vector<std::string>{"sub/f.txt"});
}

}  // namespace
}  // namespace snapshot::scan
