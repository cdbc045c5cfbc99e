/*
 * Runs the record comparisons on real folders and git repositories. The usual path is to write
 * files, take a record, alter the folder, take a second record, and compare the two ids; a file
 * has to be written before the record that should contain it. test::Work supplies archive records,
 * while GitWork can turn one repository into either kind, which allows mixed pairs. Expected names
 * are in byte order because the change list sorts them.
 */
#include "snapshot/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "remote/texts/changes.h"
#include "snapshot/git/read_tree.h"
#include "snapshot/git/test_repo.h"
#include "snapshot/git/write_tree.h"
#include "snapshot/record_fixture.h"

namespace snapshot::local {
namespace {

using marks::Entry;
using marks::Why;
using remote::wire::FileDiff;
using Names = std::vector<std::string>;

// One row as "file status +additions -deletions[ binary]".
std::vector<std::string> shown(const std::vector<FileDiff>& rows) {
  // Flattens each row to one string, so a failed comparison prints readable rows and covers all
  // the fields at once.
  std::vector<std::string> out;
  for (const FileDiff& d : rows) {
    out.push_back(d.file + " " + d.status + " +" + std::to_string(d.additions) + " -" +
                  std::to_string(d.deletions) + (d.binary ? " binary" : ""));
  }
  return out;
}

TEST(ChangeList, EqualIdsAndEmptyRequestsOpenNothing) {
  test::Work w;
  // An id that names no record: if the shortcuts under test opened one, the calls would fail
  // instead of returning empty.
  const std::string nowhere(64, 'a');
  EXPECT_EQ(list_changed_files(w.ctx(), nowhere, nowhere).value(), Names{});
  EXPECT_TRUE(diff_records(w.ctx(), nowhere, nowhere, {"a"}).value().empty());
  EXPECT_TRUE(diff_records(w.ctx(), nowhere, std::string(64, 'b'), {}).value().empty());
  // Different ids do have to be opened, so here the missing record shows up as an error.
  auto r = list_changed_files(w.ctx(), nowhere, std::string(64, 'b'));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "보관 기간이 지났거나 삭제된 기록입니다");
}

TEST(ChangeList, ArchiveRecords) {
  test::Work w;
  w.write("same.txt", "same\n");
  w.write("touched.txt", "content\n");
  w.write("edited.txt", "old\n");
  w.write("gone.txt", "bye\n");
  w.write("big.bin", "pretend this is big\n");
  w.write("deep/filled/old.txt", "x\n");
  std::filesystem::create_directories(w.path("filled"));
  // Adds an entry saying that "unlooked" was not looked into; the folder itself is created only
  // afterwards.
  const std::string from = w.record({{"unlooked", Entry::opaque(Why::Folder)}});

  // The new file under "unlooked" lies in a folder `from` did not look into.
  w.write("unlooked/new.txt", "v\n");
  w.write("edited.txt", "new\n");
  w.write("added.txt", "hi\n");
  w.write("filled/inner.txt", "now has a file\n");
  std::filesystem::remove(w.path("gone.txt"));
  std::filesystem::create_directories(w.path("empty_new"));
  const std::string to = w.record({
      // Same content and mode, later time: not a change.
      {"touched.txt",
       [&] {
         // Starts from the file's real entry and moves only the time, so content and mode are sure
         // to match the first record.
         auto e = test::entries_of(w.root, store_dir(w.ctx())).at("touched.txt");
         e.mtime += 5'000'000'000;
         return e;
       }()},
      // Now skipped with the size and time it had: not a change either.
      {"big.bin",
       [&] {
         auto e = test::entries_of(w.root, store_dir(w.ctx())).at("big.bin");
         // Takes size and time from the untouched file; if either differed, the skip would no
         // longer compare as equal to the file.
         return Entry::skip(Why::Big, e.size, e.mtime);
       }()},
  });
  // "filled/" is not listed although only the first record saw it empty: the second has a file
  // below it, so the folder still exists. "empty_new/" comes from the folder search, and
  // "unlooked/new.txt" is held back because `from` cannot tell whether it is new.
  EXPECT_EQ(list_changed_files(w.ctx(), from, to).value(),
            (Names{"added.txt", "edited.txt", "empty_new/", "filled/inner.txt", "gone.txt"}));
  // With the sides swapped, "unlooked/new.txt" is a file that the old record has and the new one
  // lacks. Deletions are not tested against unlooked folders, so it appears.
  EXPECT_EQ(list_changed_files(w.ctx(), to, from).value(),
            (Names{"added.txt", "edited.txt", "empty_new/", "filled/inner.txt", "gone.txt",
                   "unlooked/new.txt"}));
}

TEST(DiffRows, ArchiveRecords) {
  test::Work w;
  w.write("edit.txt", "a\nb\nc");
  w.write("gone.txt", "1\n2\n");
  std::string binary(9000, 'x');
  // The last byte inside the 8000-byte window of the binary test; the zero at index 8000 in
  // late_zero is the first one outside it.
  binary[7999] = '\0';
  w.write("blob.bin", "text\n");
  std::string late_zero(9000, 'y');
  late_zero[8000] = '\0';
  w.write("late.bin", "text\n");
  w.write(".env", "KEY=1\n");
  const std::string from = w.record();
  w.write("edit.txt", "a\nb\nc\n");
  std::filesystem::remove(w.path("gone.txt"));
  w.write("new.txt", "x\ny\nz\n");
  w.write("blob.bin", binary);
  w.write("late.bin", late_zero);
  w.write(".env", "KEY=2\n");
  std::filesystem::create_directories(w.path("made"));
  const std::string to = w.record();

  // Mixes valid requests with names that must give no row: malformed paths, the secret ".env" and
  // a name in neither record. "edit.txt" is asked for twice, and "made" both with and without its
  // slash.
  const auto rows = diff_records(
      w.ctx(), from, to,
      {"new.txt", "made/", "edit.txt", "gone.txt", "blob.bin", "late.bin", "same-or-missing.txt",
       "../x", "a//b", "/abs", "a\\b", ".env", "made", "edit.txt"});
  ASSERT_TRUE(rows.has_value()) << rows.error().render();
  // "edit.txt" gains only a final newline, yet "c" and "c\n" are different lines, hence +1 -1, and
  // in this route a repeated request gives a repeated row. "late.bin" counts as text: one line
  // out, one long line in. "made" is a folder without file content, so its counts stay zero.
  EXPECT_EQ(shown(*rows), (Names{
                              "blob.bin modified +0 -0 binary",
                              "edit.txt modified +1 -1",
                              "edit.txt modified +1 -1",
                              "gone.txt deleted +0 -2",
                              "late.bin modified +1 -1",
                              "made added +0 -0",
                              "made/ added +0 -0",
                              "new.txt added +3 -0",
                          }));
}

TEST(FilePatch, ArchiveRecords) {
  test::Work w;
  w.write("bin", "plain\n");
  const std::string from = w.record();
  w.write("new.txt", "a\nb\n");
  // The explicit length is needed because the text starts with a zero byte; built from the bare
  // literal, the string would be empty.
  w.write("bin", std::string("\0zero", 5));
  const std::string to = w.record();
  const auto ctx = w.ctx();
  EXPECT_EQ(file_patch(ctx, from, to, "new.txt").value(),
            "diff --git a/new.txt b/new.txt\n--- a/new.txt\n+++ b/new.txt\n"
            "@@ -0,0 +1,2 @@\n+a\n+b\n");
  EXPECT_EQ(file_patch(ctx, from, to, "bin").value(), "Binary files a/bin and b/bin differ\n");
  for (const std::string bad : {"../etc/passwd", ".env", "a//b"}) {
    // Refused before any record is opened: the ids here name nothing.
    auto r = file_patch(ctx, std::string(64, 'c'), std::string(64, 'd'), bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().render(), "보일 수 없는 경로다: " + bad);
  }
  // A well-formed path that neither record holds gets the message about missing content, not the
  // one about hidden paths.
  auto none = file_patch(ctx, from, to, "nowhere.txt");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().render(), "보관하지 않은 파일이라 변경 내용이 없다: nowhere.txt");
}

// The patch comes whole, so that the reply's cut can say it cut: a patch
// cut here already would be answered as not cut.
TEST(FilePatch, LongPatchComesWholeForTheReplyToCut) {
  test::Work w;
  const std::string from = w.record();
  std::string big;
  // The lines add up to 428,890 bytes: 240,000 for the fixed "line " and newline, 188,890 for the
  // digits. That is well above the 262,144 bytes the cut allows.
  for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + "\n";
  w.write("big.txt", big);
  const std::string to = w.record();
  const std::string patch = file_patch(w.ctx(), from, to, "big.txt").value();
  // Each added line carries a "+", so an uncut patch has to be longer than the file itself.
  EXPECT_GT(patch.size(), big.size());
  const remote::changes::CutDiff cut = remote::changes::cut_diff(patch);
  EXPECT_TRUE(cut.truncated);
  EXPECT_LE(cut.text.size(), 262144u);
}

// Records of a git work tree: bare tree ids of the private store, and an
// archive record kept in the store's own archive.
struct GitWork {
  git::test::Repo repo;
  // Opens the folder anew on each call, so a context does not outlive changes made to the
  // repository between records.
  SnapshotContext ctx() const { return open_folder(repo.base, repo.root, {}); }
  std::string tree() const {
    auto c = ctx();
    EXPECT_TRUE(c.git.has_value());
    auto t = git::write_snapshot_tree(*c.git);
    EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().render());
    // EXPECT does not stop the helper, so a failure is reported above and an empty id is handed
    // on.
    return t.value_or("");
  }
  std::string archive_record() const {
    auto c = ctx();
    const std::string store = c.git->git_dir + "/orvo";
    marks::FlatSnapshot flat;
    flat.worktree = c.git->work_tree;
    // The store is passed along with the root, and the record is then written into that same
    // store, where the git context finds it by id.
    flat.entries = test::entries_of(repo.root, store);
    auto id = marks::write_root(store, flat);
    EXPECT_TRUE(id.has_value());
    return id.value_or("");
  }
};

TEST(ChangeList, GitAndMixedRecords) {
  GitWork g;
  g.repo.write("keep.txt", "k\n");
  g.repo.write("edit.txt", "1\n2\n");
  g.repo.write("gone.txt", "g\n");
  const std::string t1 = g.tree();
  // Taken from the same state as t1, so the two differ in kind and not in the files they describe.
  const std::string a1 = g.archive_record();
  g.repo.write("edit.txt", "1\nTWO\n");
  g.repo.write("new.txt", "n\n");
  std::filesystem::remove(g.repo.root + "/gone.txt");
  const std::string t2 = g.tree();
  const auto ctx = g.ctx();

  EXPECT_EQ(list_changed_files(ctx, t1, t2).value(), (Names{"edit.txt", "gone.txt", "new.txt"}));
  // Of records of different kinds only what is gone from `to` is told.
  EXPECT_EQ(list_changed_files(ctx, a1, t2).value(), (Names{"gone.txt"}));

  // In the git route the repeated "edit.txt" gives a single row, unlike the archive route, and the
  // unchanged "keep.txt" gives none.
  const auto rows = diff_records(ctx, t1, t2, {"new.txt", "edit.txt", "edit.txt", "keep.txt"});
  ASSERT_TRUE(rows.has_value()) << rows.error().render();
  EXPECT_EQ(shown(*rows), (Names{"edit.txt modified +1 -1", "new.txt added +1 -0"}));
  // Content ids of different kinds never match, and the git side has no
  // archived content: modified, without counts.
  EXPECT_EQ(shown(diff_records(ctx, a1, t2, {"keep.txt"}).value()),
            (Names{"keep.txt modified +0 -0"}));

  const std::string patch = file_patch(ctx, t1, t2, "edit.txt").value();
  EXPECT_NE(patch.find("-2\n+TWO\n"), std::string::npos) << patch;
}

// The change list of two git trees comes from their listings: it names what
// git's own comparison of the trees names, left-out paths excepted, whatever
// the order git walks them in.
TEST(ChangeList, GitTreesNameWhatGitNames) {
  namespace fs = std::filesystem;
  GitWork g;
  g.repo.write("mode.sh", "echo\n");
  g.repo.write("d", "file\n");
  g.repo.write("link", "x\n");
  g.repo.write("same.txt", "s\n");
  g.repo.write("late.txt", "a\n");
  g.repo.write("a-b/x", "1\n");
  g.repo.commit_all();
  const std::string t1 = g.tree();
  fs::permissions(g.repo.root + "/mode.sh", fs::perms::owner_exec, fs::perm_options::add);
  // "d" turns from a file into a folder, so both "d" and "d/in.txt" must be named.
  fs::remove(g.repo.root + "/d");
  g.repo.write("d/in.txt", "in\n");
  fs::remove(g.repo.root + "/link");
  fs::create_symlink("same.txt", g.repo.root + "/link");
  // "late.txt" is committed and edited, but the new .gitignore names it, so it must not be among
  // the expected names.
  g.repo.write(".gitignore", "late.txt\n");
  g.repo.write("late.txt", "a\nb\n");
  g.repo.write("a/b", "2\n");
  g.repo.write("a-b/x", "2\n");
  const std::string t2 = g.tree();
  const auto ctx = g.ctx();

  // In byte order "-" comes before "/", so "a-b/x" precedes "a/b".
  const Names expected{".gitignore", "a-b/x", "a/b", "d", "d/in.txt", "link", "mode.sh"};
  EXPECT_EQ(list_changed_files(ctx, t1, t2).value(), expected);
  EXPECT_EQ(list_changed_files(ctx, t2, t1).value(), expected);
  auto by_git = git::changed_paths(*ctx.git, t1, t2).value();
  // Only the set of names is compared with git's; its order is not part of the check.
  std::ranges::sort(by_git);
  EXPECT_EQ(by_git, expected);
}

}  // namespace
}  // namespace snapshot::local
