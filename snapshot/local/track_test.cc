/*
 * Tests snapshots end to end on real temporary folders, with and without git. The fixtures build a
 * folder and open its context; a test then changes files, limits or modification times, takes a
 * snapshot and checks the record read back from disk. Ages are set through file times and time
 * limits are made negative, so nothing has to sleep. Later tests open records again by id and
 * check which folders may see them.
 */
#include "snapshot/local/track.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/sha256.h"
#include "snapshot/git/store.h"
#include "snapshot/git/test_repo.h"
#include "snapshot/local/paths.h"
#include "snapshot/marks/store.h"
#include "testing/process.h"

namespace snapshot::local {
namespace {

using marks::Entry;
using marks::EntryKind;
using marks::Why;
using testing_support::TempDir;

constexpr uint64_t kSecond = 1'000'000'000;

uint64_t now_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Sets access and modification time alike, and on a link changes the link itself. 1'500'000'000
// becomes 1 s and 500'000'000 ns. A failed assertion leaves only this helper, not the test that
// called it.
void set_mtime(const std::string& path, uint64_t ns) {
  const timespec t{static_cast<time_t>(ns / kSecond), static_cast<long>(ns % kSecond)};
  const timespec times[2] = {t, t};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Follows links, unlike set_mtime. If stat fails, the failure is recorded and the result is 0.
uint64_t mtime_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
}

// The path is made canonical because records are compared with `work` as text, and the temporary
// folder may lie behind a link. The store's base sits beside `work`, not in it, so a scan does not
// meet its own store. Members are initialised in order, so `dir` must stay first.
struct PlainFolder {
  TempDir dir;
  std::string real = std::filesystem::canonical(dir.path()).string();
  std::string work = real + "/work";
  std::string base = real + "/data/snapshot";
  SnapshotContext ctx;

  PlainFolder() {
    std::filesystem::create_directories(work);
    ctx = open_folder(base, work, {});
  }
  std::string write(const std::string& rel, const std::string& content) const {
    return dir.write("work/" + rel, content);
  }
  marks::FlatSnapshot record(const std::string& id) const {
    return marks::read_root(store_dir(ctx), id).value();
  }
  // Returns the record as read back from the store, so a check on it covers the writing as well.
  marks::FlatSnapshot take() const {
    const auto id = track(ctx);
    EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().render());
    return record(id.value_or(""));
  }
};

TEST(TrackPlain, RecordsEveryKindOfEntryAndStoresContents) {
  PlainFolder f;
  // Ten bytes is the limit: exact.bin just fits and over.bin is one byte past it.
  f.ctx.max_file_bytes = 10;
  f.write("a.txt", "hello");
  f.write("exact.bin", std::string(10, 'x'));
  f.write("over.bin", std::string(11, 'x'));
  f.write(".env", "KEY=1");
  f.write(".git", "gitdir: elsewhere");
  // The .gitignore below names only gen/, so this file must be ignored by the rules that hold
  // without it.
  f.write("debug.log", "junk");
  f.write(".gitignore", "gen/\n");
  f.write("gen/out.c", "x");
  f.write("sub/empty/.keep", "");
  // Removing the only file leaves an empty folder, which gets an entry of its own.
  std::filesystem::remove(f.work + "/sub/empty/.keep");
  ASSERT_EQ(symlink("a.txt", (f.work + "/ln").c_str()), 0);
  chmod(f.write("ro.txt", "r").c_str(), 0444);

  const auto id = track(f.ctx);
  ASSERT_TRUE(id.has_value()) << id.error().render();
  EXPECT_EQ(id->size(), 64u);
  const marks::FlatSnapshot rec = f.record(*id);
  EXPECT_EQ(rec.worktree, f.work);
  EXPECT_FALSE(rec.git.has_value());
  const auto& e = rec.entries;
  EXPECT_EQ(e.at("a.txt").hash, orvo::util::sha256_hex("hello"));
  EXPECT_EQ(e.at("a.txt").mode, marks::kModeWritable);
  EXPECT_EQ(e.at("ro.txt").mode, marks::kModeReadOnly);
  EXPECT_EQ(e.at("exact.bin").kind, EntryKind::File);
  EXPECT_EQ(e.at("over.bin").why, Why::Big);
  EXPECT_EQ(e.at(".env").why, Why::Secret);
  // The size of a secret file is recorded, the five bytes of "KEY=1", but the check below shows
  // that its content is not stored.
  EXPECT_EQ(e.at(".env").size, 5u);
  EXPECT_EQ(e.at(".git").why, Why::Repo);
  EXPECT_EQ(e.at("debug.log").why, Why::Ignored);
  EXPECT_EQ(e.at("gen"), Entry::opaque(Why::Ignored));
  EXPECT_EQ(e.at("ln"), Entry::link("a.txt"));
  EXPECT_EQ(e.at("sub/empty"), Entry::dir());
  EXPECT_TRUE(marks::has_blob(store_dir(f.ctx), orvo::util::sha256_hex("hello")));
  EXPECT_FALSE(marks::has_blob(store_dir(f.ctx), orvo::util::sha256_hex("KEY=1")));
  EXPECT_EQ(marks::read_latest(store_dir(f.ctx))->id, *id);
}

TEST(TrackPlain, UnchangedFilesAreReusedUnlessWrittenJustBeforeTheLastSnapshot) {
  PlainFolder f;
  // A hundred seconds is well outside the two-second reuse window, so settled.txt can be reused.
  // fresh.txt keeps the time of its writing, moments before the snapshot, and has to be read
  // again.
  const uint64_t old = now_ns() - 100 * kSecond;
  const std::string settled = f.write("settled.txt", "aaaa");
  const std::string fresh = f.write("fresh.txt", "cccc");
  set_mtime(settled, old);
  f.take();
  const uint64_t fresh_time = mtime_of(fresh);

  // Same size and time, other bytes: only a read could tell.
  f.write("settled.txt", "bbbb");
  set_mtime(settled, old);
  f.write("fresh.txt", "dddd");
  set_mtime(fresh, fresh_time);
  // The blob the next record reuses is made old: the reuse must refresh it.
  const std::string blob = marks::blob_path(store_dir(f.ctx), orvo::util::sha256_hex("aaaa"));
  // 400 seconds is past the five minutes after which a reused blob is refreshed.
  set_mtime(blob, now_ns() - 400 * kSecond);

  const auto rec = f.take();
  // The disk holds "bbbb" by now, so the old hash proves that the file was not read.
  EXPECT_EQ(rec.entries.at("settled.txt").hash, orvo::util::sha256_hex("aaaa"));
  EXPECT_EQ(rec.entries.at("fresh.txt").hash, orvo::util::sha256_hex("dddd"));
  EXPECT_GT(mtime_of(blob), now_ns() - 60 * kSecond);
  // One refreshed within the last five minutes is left as it is.
  const uint64_t recent = now_ns() - 200 * kSecond;
  set_mtime(blob, recent);
  EXPECT_EQ(f.take().entries.at("settled.txt").hash, orvo::util::sha256_hex("aaaa"));
  EXPECT_EQ(mtime_of(blob), recent);

  // A reused entry whose blob is gone is read again.
  std::filesystem::remove(blob);
  // The reuse test fails without the blob, and the read finds the "bbbb" that was on disk all
  // along.
  EXPECT_EQ(f.take().entries.at("settled.txt").hash, orvo::util::sha256_hex("bbbb"));
}

TEST(TrackPlain, OverTheQuotaOnlyFilesKeepingTheirSizeAndBlobStay) {
  PlainFolder f;
  f.write("same.txt", "1234");
  f.write("grows.txt", "12");
  f.take();
  f.write("grows.txt", "12345");
  const std::string blob = marks::blob_path(store_dir(f.ctx), orvo::util::sha256_hex("1234"));
  // At 100 seconds the blob is too young for the five-minute refresh of a plain reuse, so a newer
  // time below can only come from the over-quota branch.
  set_mtime(blob, now_ns() - 100 * kSecond);
  // With no quota at all, each pending file is over it. Both files were written just before the
  // first snapshot, so they are pending again: same.txt still has 4 bytes and a stored blob, while
  // grows.txt went from 2 bytes to 5.
  f.ctx.quota_bytes = 0;
  const auto rec = f.take();
  EXPECT_EQ(rec.entries.at("same.txt").hash, orvo::util::sha256_hex("1234"));
  EXPECT_GT(mtime_of(blob), now_ns() - 60 * kSecond);
  EXPECT_EQ(rec.entries.at("grows.txt"),
            Entry::skip(Why::Quota, 5, mtime_of(f.work + "/grows.txt")));
}

TEST(TrackPlain, LimitsAreRecordedInsteadOfWaitedFor) {
  PlainFolder f;
  f.write("a", "1");
  f.write("b", "22");
  f.write("c", "333");
  // Two entries are allowed, so a and b are recorded, c is missing, and the folder itself is
  // marked Many.
  f.ctx.max_entries_plain = 2;
  auto rec = f.take();
  EXPECT_EQ(rec.entries.at(""), Entry::opaque(Why::Many));
  EXPECT_EQ(rec.entries.at("b").kind, EntryKind::File);
  EXPECT_FALSE(rec.entries.contains("c"));

  f.ctx.max_entries_plain = 100;
  // A negative time puts the deadline in the past, so the first check already fails. a and b are
  // not reused, having been written within two seconds of the snapshot before.
  f.ctx.archive_time = std::chrono::nanoseconds(-1);
  rec = f.take();
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(rec.entries.at(name).why, Why::Time) << name;

  // The scan gives up before it finds a file, so the folder's own marker is the whole record.
  f.ctx.scan_time = std::chrono::nanoseconds(-1);
  rec = f.take();
  EXPECT_EQ(rec.entries, (std::map<std::string, Entry>{{"", Entry::opaque(Why::Time)}}));
}

TEST(TrackPlain, ConcurrentSnapshotsBothAnswer) {
  PlainFolder f;
  f.write("a", "1");
  Result<std::string> one, two;
  // Each thread writes its own result, and both are read only after the join. The lock makes the
  // snapshots run one after the other over an unchanged folder, so their records must be equal.
  std::thread t([&] { one = track(f.ctx); });
  two = track(f.ctx);
  t.join();
  ASSERT_TRUE(one.has_value() && two.has_value());
  EXPECT_EQ(f.record(*one), f.record(*two));
}

TEST(OpenRecord, FindsRecordsByIdAndRefusesOtherFolders) {
  PlainFolder f;
  f.write("a.txt", "hello");
  f.write("sub/b.txt", "x");
  const std::string id = track(f.ctx).value();

  auto upper = id;
  std::ranges::transform(upper, upper.begin(), ::toupper);
  // The root marker is looked up by the id as given.
  EXPECT_EQ(open_record(f.ctx, upper).error().message(), kRecordGone);
  Snapshot snap = open_record(f.ctx, id).value();
  EXPECT_EQ(snap.archive, store_dir(f.ctx));
  // Nothing has changed since the snapshot, so the stored and the current state must agree.
  EXPECT_EQ(stored_state(snap, "a.txt", false).value(), current_state(snap, "a.txt"));

  // One character short, one too long, and the right length with characters that are not hex
  // digits.
  for (const std::string& other : {id.substr(1), id + "0", std::string(64, 'z')}) {
    EXPECT_EQ(open_record(f.ctx, other).error().message(), kRecordGone) << other;
  }
  // Outside git a subfolder has a store of its own, so the id is unknown there even though the
  // record covers the folder's files.
  const SnapshotContext sub = open_folder(f.base, f.work + "/sub", {});
  EXPECT_EQ(open_record(sub, id).error().message(), kRecordGone);
  // Found through the scan of the base only when the store is named "orvo".
  const SnapshotContext parent = open_folder(f.base, f.real, {});
  EXPECT_EQ(open_record(parent, id).error().message(), kRecordGone);
}

// What is written after commit_all is untracked: one plain file, ignored files and an ignored
// folder, a secret, and a nested repository. The context is opened last, on the finished tree.
struct GitFolder {
  git::test::Repo repo;
  SnapshotContext ctx;

  GitFolder() {
    repo.write("tracked.c", "int x;\n");
    repo.write(".gitignore", "*.tmp\nbuild-out/\n");
    repo.commit_all();
    repo.write("untracked.txt", "new\n");
    repo.write("small.tmp", std::string(100, 's'));
    repo.write("build-out/o.bin", "x");
    repo.write(".env", "KEY=1");
    repo.write("nested/.git/HEAD", "ref: refs/heads/main\n");
    repo.write("nested/n.txt", "x");
    ctx = open_folder(repo.base, repo.root, {});
  }
  marks::FlatSnapshot record(const std::string& id) const {
    return marks::read_root(ctx.git->git_dir + "/orvo", id).value();
  }
};

TEST(TrackGit, RecordNamesTheTreeAndListsWhatItLeavesOut) {
  GitFolder g;
  ASSERT_TRUE(g.ctx.git.has_value());
  // Exactly at and just past the size of an ignored file that is still listed.
  const std::string at = g.repo.write("edge.tmp", "");
  const std::string over = g.repo.write("huge.tmp", "");
  // truncate gives the files their length without writing data. The sizes are 2 * 1'048'576 bytes
  // and one byte more; both names match *.tmp, yet the larger must be recorded as Big.
  ASSERT_EQ(truncate(at.c_str(), 2'097'152), 0);
  ASSERT_EQ(truncate(over.c_str(), 2'097'153), 0);

  const auto id = track(g.ctx);
  ASSERT_TRUE(id.has_value()) << id.error().render();
  const marks::FlatSnapshot rec = g.record(*id);
  ASSERT_TRUE(rec.git.has_value());
  EXPECT_EQ(rec.worktree, g.repo.root);
  // The whole map is compared, so tracked.c and untracked.txt must be absent: the tree holds them.
  // build-out and nested are one entry each, with nothing listed below them.
  const std::map<std::string, Entry> expected{
      {".env", Entry::skip(Why::Secret, 5, mtime_of(g.repo.root + "/.env"))},
      {"build-out", Entry::opaque(Why::Ignored)},
      {"edge.tmp", Entry::skip(Why::Ignored, 2'097'152, mtime_of(at))},
      {"huge.tmp", Entry::skip(Why::Big, 2'097'153, mtime_of(over))},
      {"nested", Entry::opaque(Why::Repo)},
      {"small.tmp", Entry::skip(Why::Ignored, 100, mtime_of(g.repo.root + "/small.tmp"))},
  };
  EXPECT_EQ(rec.entries, expected);

  const std::string refs = git::test::git_in(
      g.repo.root, {"--git-dir", g.ctx.git->git_dir, "for-each-ref", "--format=%(refname)"});
  // The ref name ends in the tree id, which is what the slash in front checks.
  EXPECT_NE(refs.find("/" + *rec.git), std::string::npos) << refs;
  EXPECT_EQ(marks::read_latest(g.ctx.git->git_dir + "/orvo")->id, *id);

  // The record is read back through the tree, from the top or a subfolder.
  Snapshot snap = open_record(g.ctx, *id).value();
  const PathState untracked = stored_state(snap, "untracked.txt", false).value();
  EXPECT_EQ(untracked.kind, PathState::Kind::File);
  prefetch_hashes(snap, {"untracked.txt", "tracked.c", "nested", "bad\nname"});
  // Only the two regular files get an id: nested is a folder, and the name with a line break
  // matches no file here.
  EXPECT_EQ(snap.current_ids.size(), 2u);
  EXPECT_EQ(current_state(snap, "untracked.txt"), untracked);
  EXPECT_EQ(stored_state(snap, ".env", false).value(), PathState::not_kept(Why::Secret));
  // The file has no entry of its own; the answer comes from the one for build-out above it.
  EXPECT_EQ(stored_state(snap, "build-out/o.bin", false).value(),
            PathState::not_kept(Why::Ignored));

  std::filesystem::create_directories(g.repo.root + "/dir");
  // In git a subfolder belongs to the same work tree, so it finds the record, unlike a plain
  // subfolder.
  const SnapshotContext sub = open_folder(g.repo.base, g.repo.root + "/dir", {});
  EXPECT_TRUE(open_record(sub, *id).has_value());
  // A bare tree id of the store.
  Snapshot bare = open_record(g.ctx, *rec.git).value();
  EXPECT_EQ(stored_state(bare, "tracked.c", false).value(),
            stored_state(snap, "tracked.c", false).value());
  EXPECT_EQ(open_record(g.ctx, std::string(40, '0')).error().message(), kRecordGone);
}

TEST(TrackGit, ARecordOfAnotherWorkTreeIsRefused) {
  GitFolder first;
  const std::string id = track(first.ctx).value();
  git::test::Repo other;
  // Both repositories use the same base, so the record can be found, and the error is kOtherFolder
  // where a plain folder gets kRecordGone.
  const SnapshotContext ctx = open_folder(first.repo.base, other.root, {});
  ASSERT_TRUE(ctx.git.has_value());
  EXPECT_EQ(open_record(ctx, id).error().message(), kOtherFolder);
}

}  // namespace
}  // namespace snapshot::local
