#include "snapshot/undo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "snapshot/git/test_repo.h"
#include "snapshot/git/write_tree.h"
#include "snapshot/local/track.h"
#include "snapshot/record_fixture.h"
#include "snapshot/restore.h"

namespace snapshot::local {
namespace {

using marks::Entry;
using marks::Why;
using remote::wire::UndoItem;
using remote::wire::UndoPlan;
using remote::wire::UndoReport;
using Names = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

Names lost_of(const std::vector<remote::wire::Lost>& list) {
  Names out;
  for (const auto& l : list) out.push_back(l.file + " " + l.why);
  return out;
}

UndoItem item(std::string file, uint32_t to, std::optional<uint32_t> expect = std::nullopt,
              std::optional<uint32_t> since = std::nullopt) {
  return {std::move(file), to, expect, since};
}

bool writable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

TEST(Restore, BringsBackFilesLinksAndFoldersFromTheArchive) {
  test::Work w;
  w.write("keep.txt", "unchanged\n");
  w.write("edit.txt", "before\n");
  w.write("deleted/deep/file.txt", "was here\n");
  w.write("ro.txt", "read only\n");
  w.write("tool.sh", "#!/bin/sh\necho v1\n");
  w.link("link", "keep.txt");
  std::filesystem::create_directories(w.path("empty"));
  std::filesystem::create_directories(w.path("old_parent"));
  chmod(w.path("ro.txt").c_str(), 0444);
  chmod(w.path("tool.sh").c_str(), 0755);
  const std::string before = w.record();
  const Tree wanted = test::tree_of(w.root);

  // The agent's changes: edits, deletions, a new file in new folders, a link
  // turned into a file, a folder turned into a file, and a file where a
  // folder was.
  w.write("edit.txt", "after\n");
  std::filesystem::remove_all(w.path("deleted"));
  w.write("created/inside/new.txt", "new\n");
  w.write("old_parent/new.txt", "new\n");
  std::filesystem::remove(w.path("link"));
  w.write("link", "not a link\n");
  std::filesystem::remove(w.path("empty"));
  w.write("empty", "a file now\n");
  chmod(w.path("ro.txt").c_str(), 0644);
  w.write("ro.txt", "changed\n");
  chmod(w.path("ro.txt").c_str(), 0444);
  w.write("tool.sh", "#!/bin/sh\necho v2\n");

  const auto r = restore_files(w.ctx(), {{"edit.txt", before},
                                         {"deleted/deep/file.txt", before},
                                         {"created/inside/new.txt", before},
                                         {"old_parent/new.txt", before},
                                         {"link", before},
                                         {"empty", before},
                                         {"ro.txt", before},
                                         {"tool.sh", before},
                                         {"keep.txt", before}});
  ASSERT_TRUE(r.has_value()) << r.error().render();
  // Folders the record did not have are tidied away; "old_parent" stays, empty.
  EXPECT_EQ(test::tree_of(w.root), wanted);
  EXPECT_FALSE(writable(w.path("ro.txt")));
  EXPECT_TRUE(writable(w.path("edit.txt")));
  struct stat st {};
  ASSERT_EQ(stat(w.path("tool.sh").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  // No temporary file is left behind.
  for (const auto& e : std::filesystem::recursive_directory_iterator(w.root)) {
    EXPECT_EQ(e.path().filename().string().find(".orvo-undo-"), std::string::npos) << e.path();
  }
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(Restore, GivesBackThePermissionsTheRecordSaw) {
  test::Work w;
  w.write("private.txt", "mine\n");
  w.write("run.sh", "#!/bin/sh\n");
  w.write("tree/inner/x.txt", "x\n");
  chmod(w.path("private.txt").c_str(), 0600);
  chmod(w.path("run.sh").c_str(), 0755);
  const mode_t mask = umask(022);
  const std::string before = w.record();
  w.write("private.txt", "changed\n");
  chmod(w.path("private.txt").c_str(), 0644);
  std::filesystem::remove(w.path("run.sh"));
  std::filesystem::remove_all(w.path("tree"));
  const auto r = restore_files(w.ctx(), {{"private.txt", before},
                                         {"run.sh", before},
                                         {"tree/", before},
                                         {"tree/inner/", before},
                                         {"tree/inner/x.txt", before}});
  umask(mask);
  ASSERT_TRUE(r.has_value()) << r.error().render();
  EXPECT_EQ(mode_of(w.path("private.txt")), 0600u);
  EXPECT_EQ(mode_of(w.path("run.sh")), 0755u);
  EXPECT_EQ(mode_of(w.path("tree")), 0755u);
  EXPECT_EQ(mode_of(w.path("tree/inner")), 0755u);
}

TEST(Restore, ExpiredRecordsAndUnwritableFilesFail) {
  test::Work w;
  w.write("a.txt", "a\n");
  const std::string before = w.record();
  // A record no store holds cannot bring the file back: the request says so.
  const auto expired = restore_files(w.ctx(), {{"a.txt", std::string(64, 'e')}});
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().render(), "되돌리지 못한 파일: a.txt");

  // A parent that is a file now cannot take the restored file.
  w.write("sub/b.txt", "b\n");
  const std::string with_sub = w.record();
  std::filesystem::remove_all(w.path("sub"));
  w.write("sub", "in the way\n");
  const auto r = restore_files(w.ctx(), {{"sub/b.txt", with_sub}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "되돌리지 못한 파일: sub/b.txt");

  // A parent that is a link now: nothing is written through it, and the
  // answer says so.
  std::filesystem::remove(w.path("sub"));
  std::filesystem::create_directories(w.path("elsewhere"));
  w.link("sub", "elsewhere");
  const auto through = restore_files(w.ctx(), {{"sub/b.txt", with_sub}});
  ASSERT_FALSE(through.has_value());
  EXPECT_EQ(through.error().render(), "되돌리지 못한 파일: sub/b.txt");
  EXPECT_FALSE(std::filesystem::exists(w.path("elsewhere/b.txt")));
}

// Bytes that do not shrink when stored.
std::string noise(size_t n) {
  std::string out(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// Under a file-size limit the copy of the large file fails: the snapshot
// names it, and restoring it fails rather than answering that it came back.
// Exits 0 when all of that holds.
[[noreturn]] void copy_fails_past_the_size_limit(const test::Work& w) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64 * 1024, 64 * 1024};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(1);
  auto tracked = track_reporting(w.ctx());
  if (!tracked) std::_Exit(2);
  if (lost_of(tracked->unkept) != Names{"big.bin unreadable"}) std::_Exit(3);
  w.write("big.bin", "changed since");
  const auto r = restore_files(w.ctx(), {{"small.txt", tracked->id}, {"big.bin", tracked->id}});
  if (r || r.error().render() != "되돌리지 못한 파일: big.bin") std::_Exit(4);
  if (testing_support::read_file(w.path("big.bin")) != "changed since") std::_Exit(5);
  std::_Exit(0);
}

TEST(RestoreDeathTest, AFileTheSnapshotCouldNotCopyIsReportedAndNotRestored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::Work w;
  w.write("small.txt", "kept\n");
  w.write("big.bin", noise(256 * 1024));
  EXPECT_EXIT(copy_fails_past_the_size_limit(w), ::testing::ExitedWithCode(0), "");
}

TEST(Undo, ReportsConflictsLostAndLeavesTheFolderAloneWithoutApply) {
  test::Work w;
  w.write("agent.txt", "v0\n");
  w.write("user.txt", "u0\n");
  w.write("both.txt", "b0\n");
  w.write("outside/x.txt", "x\n");
  w.write("id_rsa", "secret\n");
  const std::string t0 = w.record();
  w.write("agent.txt", "v1\n");
  w.write("user.txt", "u1\n");
  w.write("both.txt", "b1\n");
  const std::string t1 = w.record();  // after the agent's first turn
  w.write("user.txt", "u2\n");        // the user's own edit between turns
  const std::string t2 = w.record();  // before the agent's second turn
  w.write("both.txt", "b3\n");
  const std::string t3 = w.record();  // after it
  std::filesystem::remove_all(w.path("outside"));
  w.link("outside", "/tmp");

  UndoPlan plan;
  plan.trees = {t0, t1, t2, t3, std::string(64, 'f')};
  plan.spans = {{0, 1}, {2, 3}};
  plan.items = {
      item("agent.txt", 0, 3, 0),  // left as the spans left it: no conflict
      item("user.txt", 0, 3, 0),   // changed between the spans: a conflict
      item("both.txt", 0),         // no expect: differs, so a conflict
      item("gone.txt", 4),         // record expired
      item("nope.txt", 9),         // index out of range
      item("outside/x.txt", 0),    // parent is a link now
      item("id_rsa", 0),           // secret
      item("../up.txt", 0),        // not a clean path
  };
  const Tree untouched = test::tree_of(w.root);
  const auto report = apply_undo(w.ctx(), plan, false, false);
  ASSERT_TRUE(report.has_value()) << report.error().render();
  EXPECT_EQ(report->conflicts, (Names{"user.txt", "both.txt"}));
  EXPECT_TRUE(report->locked.empty());
  EXPECT_EQ(lost_of(report->lost), (Names{"../up.txt link", "gone.txt expired", "id_rsa secret",
                                          "nope.txt expired", "outside/x.txt link"}));
  EXPECT_EQ(report->lost_total, 5u);
  EXPECT_TRUE(report->failed.empty());
  EXPECT_EQ(test::tree_of(w.root), untouched);

  // Applied without overwrite: only the item without a conflict changes.
  const auto applied = apply_undo(w.ctx(), plan, true, false);
  ASSERT_TRUE(applied.has_value());
  EXPECT_TRUE(applied->failed.empty()) << lost_of(applied->failed).size();
  EXPECT_EQ(testing_support::read_file(w.path("agent.txt")), "v0\n");
  EXPECT_EQ(testing_support::read_file(w.path("user.txt")), "u2\n");
  EXPECT_EQ(testing_support::read_file(w.path("both.txt")), "b3\n");

  // With overwrite the conflicts are restored too and still reported.
  const auto forced = apply_undo(w.ctx(), plan, true, true);
  ASSERT_TRUE(forced.has_value());
  EXPECT_EQ(forced->conflicts, (Names{"user.txt", "both.txt"}));
  EXPECT_EQ(testing_support::read_file(w.path("user.txt")), "u0\n");
  EXPECT_EQ(testing_support::read_file(w.path("both.txt")), "b0\n");

  // Everything in place now: nothing to do, nothing listed.
  UndoPlan again;
  again.trees = {t0};
  again.items = {item("agent.txt", 0), item("user.txt", 0)};
  const auto quiet = apply_undo(w.ctx(), again, true, false);
  ASSERT_TRUE(quiet.has_value());
  EXPECT_TRUE(quiet->conflicts.empty());
  EXPECT_TRUE(quiet->failed.empty());
}

TEST(Undo, ParentThatIsAnItemIsNotTestedAsALink) {
  test::Work w;
  w.write("a/b.txt", "b\n");
  const std::string t0 = w.record();
  std::filesystem::remove_all(w.path("a"));
  std::filesystem::create_directories(w.path("elsewhere"));
  w.link("a", "elsewhere");
  UndoPlan plan;
  plan.trees = {t0};
  plan.items = {item("a", 0), item("a/b.txt", 0)};
  const auto report = apply_undo(w.ctx(), plan, true, true);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->lost.empty());
  EXPECT_TRUE(report->failed.empty()) << lost_of(report->failed).front();
  EXPECT_EQ(testing_support::read_file(w.path("a/b.txt")), "b\n");
  EXPECT_FALSE(std::filesystem::is_symlink(w.path("a")));
}

TEST(Undo, SpanPassLosesChangedSkipsAndCapsTheList) {
  test::Work w;
  w.write("kept.txt", "k\n");
  w.write("big/huge.bin", "pretend\n");
  std::map<std::string, Entry> before_changes;
  // 250 skipped files that are gone now, and a folder skipped for time.
  for (int i = 0; i < 250; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "skipped/%03d.bin", i);
    before_changes[name] = Entry::skip(Why::Big, 1, 1);
  }
  before_changes["slow"] = Entry::opaque(Why::Time);
  before_changes["node_modules"] = Entry::opaque(Why::Folder);
  const std::string t0 = w.record(before_changes);
  const std::string t1 = w.record();
  // "node_modules" is not a folder now, so what it held is gone too. One
  // skipped file is written again and taken back by the plan: it is in a step,
  // not lost.
  w.write("skipped/000.bin", "back\n");
  UndoPlan plan;
  plan.trees = {t0, t1};
  plan.spans = {{0, 1}};
  plan.items = {item("skipped/000.bin", 1)};
  const auto report = apply_undo(w.ctx(), plan, false, false);
  ASSERT_TRUE(report.has_value()) << report.error().render();
  EXPECT_EQ(report->lost_total, 251u);
  ASSERT_EQ(report->lost.size(), 200u);
  EXPECT_EQ(report->lost.front().file, "node_modules/");
  EXPECT_EQ(report->lost.front().why, "folder");
  EXPECT_EQ(report->lost[1].file, "skipped/001.bin");
  EXPECT_EQ(report->lost[1].why, "big");
  EXPECT_EQ(report->lost.back().file, "skipped/199.bin");
}

TEST(Undo, GitRecordsRestoreThroughCheckout) {
  git::test::Repo repo;
  repo.write("src/a.txt", "a0\n");
  repo.write("src/b.txt", "b0\n");
  repo.write("ro.txt", "r0\n");
  // A name with a line feed comes back and is reported so.
  repo.write("line\nfeed.txt", "n0\n");
  chmod((repo.root + "/ro.txt").c_str(), 0444);
  const auto ctx = open_folder(repo.base, repo.root, {});
  ASSERT_TRUE(ctx.git.has_value());
  const std::string t0 = git::write_snapshot_tree(*ctx.git).value();
  const Tree wanted = test::tree_of(repo.root);

  repo.write("src/a.txt", "a1\n");
  std::filesystem::remove(repo.root + "/src/b.txt");
  repo.write("src/new/c.txt", "c\n");
  chmod((repo.root + "/ro.txt").c_str(), 0644);
  repo.write("ro.txt", "r1\n");
  repo.write("line\nfeed.txt", "n1\n");

  UndoPlan plan;
  plan.trees = {t0};
  plan.items = {item("src/a.txt", 0), item("src/b.txt", 0), item("src/new/c.txt", 0),
                item("ro.txt", 0), item("line\nfeed.txt", 0)};
  const auto report = apply_undo(ctx, plan, true, true);
  ASSERT_TRUE(report.has_value()) << report.error().render();
  EXPECT_TRUE(report->failed.empty()) << lost_of(report->failed).front();
  Tree now = test::tree_of(repo.root);
  std::erase_if(now, [](const auto& kv) { return kv.first.starts_with(".git"); });
  Tree want = wanted;
  std::erase_if(want, [](const auto& kv) { return kv.first.starts_with(".git"); });
  EXPECT_EQ(now, want);
}

}  // namespace
}  // namespace snapshot::local
