/*
 * Checks ref expiry, the daily gate and the store sweep against real git repositories and
 * temporary folders. RefStore supplies a repository with refs filed under day numbers, and Base
 * supplies a folder of stores. Tests create entries, move their file times into the past or pass
 * in a chosen clock, run one upkeep function, then look at which refs and files are left. No test
 * waits for time to pass or starts the detached threads.
 */
#include "snapshot/upkeep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "snapshot/git/pack.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/test_repo.h"

namespace snapshot {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// Seven days, so records aged six days are within the retention and those aged eight are past it.
constexpr std::chrono::nanoseconds kWeek = seconds(604800);
// 2 GiB, far above what these small stores hold, so the over-quota pass stays out of the way
// unless a test passes a tiny quota.
constexpr uint64_t kQuota = 2147483648u;
constexpr hours kDay{24};

// The temporary stream closes at the end of the statement, so the content is on disk before a
// following set_time; a later write would renew the file time.
void put(const std::string& path, const std::string& content = "") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Works on folders as well as files. The path must exist, since last_write_time throws otherwise.
void set_time(const std::string& path, Clock::time_point when) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// A git repository whose git folder stands in for a private store, with one
// blob to point refs at.
struct RefStore {
  // Declared first because store and blob are initialised from it, and members are initialised in
  // declaration order.
  git::test::Repo repo;
  git::GitStore store{repo.root + "/.git", repo.root, ".", std::nullopt};
  // The output of hash-object ends in a newline, which must go before the id can be part of a ref
  // name.
  std::string blob = git::test::trimmed(repo.git({"hash-object", "-w", "--stdin"}, "x"));

  // The day is text rather than a number so that tests can file refs under malformed days too.
  void add_ref(const std::string& day) const {
    repo.git({"update-ref", "refs/orvo/" + day + "/" + blob, blob});
  }
  // Lists the refs of the whole repository, not just those under refs/orvo, so comparing the full
  // set also shows that nothing else appeared.
  std::set<std::string> refs() const {
    std::set<std::string> out;
    for (const auto& line : git::line_list(repo.git({"for-each-ref", "--format=%(refname)"}))) {
      out.insert(line);
    }
    return out;
  }
  std::string ref(const std::string& day) const { return "refs/orvo/" + day + "/" + blob; }
};

// Noon of the given day counted from the epoch: day 20000 is 20000 * 24 + 12 hours. The half day
// keeps the time clear of either midnight.
Clock::time_point on_day(uint64_t day) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(kDay * day + hours(12)));
}

TEST(DeleteOldRefs, DeletesOnlyReadableDaysBelowTheCutoff) {
  RefStore s;
  const std::vector<std::string> deleted = {"19992", "+19000", "0"};
  // 19993 equals the cutoff and so is not below it. The last entry is 2^64, one more than a
  // uint64_t holds; it must count as unreadable rather than wrap to 0 and be deleted. One leading
  // plus sign is readable, two are not.
  const std::vector<std::string> kept = {
      "19993", "20000", "abc", "+", "-5", "++19000", "18446744073709551616"};
  for (const auto& d : deleted) s.add_ref(d);
  for (const auto& d : kept) s.add_ref(d);
  // This ref has no day folder, so there is no day to compare and it must stay.
  s.repo.git({"update-ref", "refs/orvo/short", s.blob});

  const auto done = git::delete_old_refs(s.store, 19993);
  ASSERT_TRUE(done.has_value()) << done.error().render();
  const auto left = s.refs();
  for (const auto& d : deleted) EXPECT_FALSE(left.contains(s.ref(d))) << d;
  for (const auto& d : kept) EXPECT_TRUE(left.contains(s.ref(d))) << d;
  EXPECT_TRUE(left.contains("refs/orvo/short"));
}

TEST(ExpireRefs, CutoffFollowsTheClockAndRetention) {
  struct Case {
    Clock::time_point now;
    std::set<std::string> left;
  };
  // On day 20000 a week's retention puts the cutoff at 19993, so 0 and 19992 go. Three days before
  // the epoch the cutoff would be negative; it must not wrap to a huge unsigned day, so every ref
  // stays.
  const Case cases[] = {
      {on_day(20000), {"19993", "20000"}},
      {Clock::time_point(-std::chrono::duration_cast<Clock::duration>(kDay * 3)),
       {"0", "19992", "19993", "20000"}},
  };
  for (const Case& c : cases) {
    RefStore s;
    for (const char* d : {"0", "19992", "19993", "20000"}) s.add_ref(d);
    const auto done = git::expire_refs(s.store, kWeek, kQuota, c.now);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    std::set<std::string> want;
    for (const auto& d : c.left) want.insert(s.ref(d));
    EXPECT_EQ(s.refs(), want);
  }
}

TEST(ExpireRefs, PrunesOnlyOnceTheStoreIsARetentionOld) {
  RefStore s;
  s.add_ref(std::to_string(git::today_day_number()));
  // An object nothing reaches, written two hours ago.
  const std::string stray = git::test::trimmed(s.repo.git({"hash-object", "-w", "--stdin"}, "y"));
  // Git keeps a loose object in a folder named by the first two hex digits of its id, with the
  // remaining digits as the file name.
  const std::string stray_file =
      s.store.git_dir + "/objects/" + stray.substr(0, 2) + "/" + stray.substr(2);
  // The file is about as old in the first run, which keeps it, as in the second, which deletes it.
  // What differs between the runs is the age of the store.
  set_time(stray_file, Clock::now() - hours(2));
  const std::string since = s.store.git_dir + "/orvo/since";

  ASSERT_TRUE(git::expire_refs(s.store, kWeek, kQuota).has_value());
  EXPECT_TRUE(fs::is_regular_file(since));
  EXPECT_TRUE(fs::exists(stray_file)) << "no prune on a store younger than the retention";
  EXPECT_FALSE(fs::is_empty(s.store.git_dir + "/objects/pack")) << "repack runs every time";

  // The store's age is read from the time of this stamp, which the first run created. Seven days
  // and one second is just past the retention.
  set_time(since, Clock::now() - kDay * 7 - seconds(1));
  ASSERT_TRUE(git::expire_refs(s.store, kWeek, kQuota).has_value());
  EXPECT_FALSE(fs::exists(stray_file));
  EXPECT_TRUE(s.refs().contains(s.ref(std::to_string(git::today_day_number()))));
}

TEST(ExpireRefs, OverQuotaDropsEveryDayBeforeToday) {
  // With a quota of one byte any store is over. Yesterday's ref is well within the week, so its
  // loss can come only from the quota pass.
  for (const uint64_t quota : {kQuota, uint64_t{1}}) {
    RefStore s;
    const uint64_t today = git::today_day_number();
    s.add_ref(std::to_string(today));
    s.add_ref(std::to_string(today - 1));
    ASSERT_TRUE(git::expire_refs(s.store, kWeek, quota).has_value());
    EXPECT_TRUE(s.refs().contains(s.ref(std::to_string(today))));
    EXPECT_EQ(s.refs().contains(s.ref(std::to_string(today - 1))), quota == kQuota) << quota;
  }
}

TEST(ExpireRefs, DoesNothingWhileAnotherJobHoldsTheStore) {
  RefStore s;
  s.add_ref("1");
  // The existence of the lock file is what marks the store as held. The call must still succeed,
  // create no archive folder and leave a lock it did not take; the ref of day 1 would otherwise
  // expire.
  put(git::upkeep_lock_path(s.store));
  ASSERT_TRUE(git::expire_refs(s.store, kWeek, kQuota).has_value());
  EXPECT_TRUE(s.refs().contains(s.ref("1")));
  EXPECT_FALSE(fs::exists(s.store.git_dir + "/orvo"));
  EXPECT_TRUE(fs::exists(git::upkeep_lock_path(s.store)));
}

TEST(MaintenanceDue, OpensAtMostOnceADay) {
  testing_support::TempDir dir;
  const std::string stamp = dir.file("tended");
  const Clock::time_point start = Clock::now();

  EXPECT_TRUE(local::maintenance_due(dir.path(), start));
  ASSERT_TRUE(fs::is_regular_file(stamp));
  // The stamp was written slightly after start was taken; setting its time makes the ages below
  // exact.
  set_time(stamp, start);
  const std::string content = testing_support::read_file(stamp);

  struct Case {
    Clock::duration later;
    bool due;
  };
  // An hour early means the stamp lies in the future, which keeps the gate closed; one second
  // short of a day is closed and exactly a day is open. The open case comes last because it writes
  // a new stamp, whose content would no longer match the saved one.
  for (const Case c : {Case{hours(1), false}, Case{-hours(1), false},
                       Case{kDay - seconds(1), false}, Case{kDay, true}}) {
    set_time(stamp, start);
    EXPECT_EQ(local::maintenance_due(dir.path(), start + c.later), c.due)
        << std::chrono::duration_cast<seconds>(c.later).count();
    if (!c.due) {
      EXPECT_EQ(fs::last_write_time(stamp), std::chrono::file_clock::from_sys(start));
      EXPECT_EQ(testing_support::read_file(stamp), content) << "a closed gate writes nothing";
    }
  }
  EXPECT_FALSE(local::maintenance_due(dir.file("missing"), start))
      << "a stamp that cannot be written";
}

// A store base folder holding one of each kind of entry the sweep meets.
struct Base {
  testing_support::TempDir dir;
  std::string base = dir.path();
  // Taken once, so file ages and the sweep's clock share one reference and the time the test takes
  // to run does not matter.
  Clock::time_point now = Clock::now();

  std::string at(const std::string& name) const { return base + "/" + name; }
  // Age a folder after filling it, since creating an entry inside renews the folder's own time.
  void age(const std::string& name, Clock::duration by) const { set_time(at(name), now - by); }
  // HEAD and config are what sets these folders apart from "other" below, which has a record but
  // is not taken for a store.
  void git_store(const std::string& name) const {
    put(at(name + "/HEAD"), "ref: refs/heads/main\n");
    put(at(name + "/config"));
  }
};

TEST(SweepStores, RemovesLeftoversAndUnusedStoresOnly) {
  Base b;
  const hours eight_days = kDay * 8, six_days = kDay * 6;
  const std::string key_a = "aaaaaaaaaaaaaaaaaaaa", key_b = "bbbbbbbbbbbbbbbbbbbb";
  // Temporary folders: removed after the retention, kept before.
  fs::create_directories(b.at(key_a + ".init-1"));
  fs::create_directories(b.at("files-" + key_b + ".init-2"));
  b.age(key_a + ".init-1", eight_days);
  b.age("files-" + key_b + ".init-2", six_days);
  // Plain stores judged by their newest record.
  put(b.at("files-old/roots/r1"));
  b.age("files-old/roots/r1", eight_days);
  // One fresh record keeps the whole store although another is eight days old; the collection then
  // removes just the stale one.
  put(b.at("files-used/roots/fresh"));
  put(b.at("files-used/roots/stale"));
  b.age("files-used/roots/stale", eight_days);
  b.age("files-used/roots/fresh", kDay);
  // Git stores: by their archive's records, else their index.
  b.git_store("gitold");
  put(b.at("gitold/orvo/roots/r1"));
  b.age("gitold/orvo/roots/r1", eight_days);
  b.git_store("gitidx");
  // There is no archive here, so the age of the index decides. gitnew differs only in having a
  // fresh index, and stays.
  put(b.at("gitidx/index"));
  b.age("gitidx/index", eight_days);
  b.git_store("gitnew");
  put(b.at("gitnew/index"));
  // A plain store without records: by the age of its folder.
  fs::create_directories(b.at("files-empty"));
  b.age("files-empty", eight_days);
  // Neither a store nor a leftover.
  put(b.at("other/roots/r1"));
  b.age("other/roots/r1", kDay * 30);
  b.age("other", kDay * 30);
  put(b.at("notes.txt"));
  b.age("notes.txt", kDay * 30);
  // The stores of the folder being tracked.
  put(b.at("files-tracked/roots/r1"));
  // Old enough to be removed, and its record old enough to be collected, if the store were not
  // spared.
  b.age("files-tracked/roots/r1", eight_days);
  b.git_store("gittracked");
  b.age("gittracked", eight_days);

  // The second spared path has a doubled and a trailing slash on purpose: it must still be
  // recognised as the same folder.
  local::sweep_stores(b.base, kWeek, kQuota, {b.at("files-tracked"), b.base + "//gittracked/"},
                      b.now);

  const std::set<std::string> gone = {key_a + ".init-1", "files-old", "gitold", "gitidx",
                                      "files-empty"};
  const std::set<std::string> kept = {"files-" + key_b + ".init-2",
                                      "files-used",
                                      "gitnew",
                                      "other",
                                      "notes.txt",
                                      "files-tracked",
                                      "gittracked"};
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(b.at(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(b.at(name))) << name;
  // Kept stores are collected: their expired records go.
  EXPECT_TRUE(fs::exists(b.at("files-used/roots/fresh")));
  EXPECT_FALSE(fs::exists(b.at("files-used/roots/stale")));
  EXPECT_TRUE(fs::exists(b.at("other/roots/r1")));
  EXPECT_TRUE(fs::exists(b.at("files-tracked/roots/r1"))) << "the tracked store is not collected";
}

TEST(SweepStores, AnAgeIsMeasuredAtTheGivenTime) {
  // A store whose newest record is just within the retention at the sweep's
  // time is kept; a little later it goes.
  for (const bool later : {false, true}) {
    Base b;
    put(b.at("files-x/roots/r1"));
    b.age("files-x/roots/r1", kDay * 6);
    // The record is six days old at b.now. Sweeping a day less 60 seconds later makes it 6 days
    // 23:59 old, so the store stays; 120 seconds more makes it 7 days and one minute, so it goes.
    const Clock::time_point when = b.now + kDay - seconds(60) + (later ? seconds(120) : seconds(0));
    local::sweep_stores(b.base, kWeek, kQuota, {}, when);
    EXPECT_EQ(fs::exists(b.at("files-x")), !later);
  }
}

TEST(GitUpkeep, ExpiresRefsThenCollectsTheArchive) {
  RefStore s;
  s.add_ref("1");
  const std::string archive = local::git_archive_folder(s.store);
  put(archive + "/roots/old");
  set_time(archive + "/roots/old", Clock::now() - kDay * 8);
  // Takes no clock and returns nothing, so ages are set against the real time and success shows
  // only in what is left on disk.
  local::git_upkeep(s.store, kWeek, kQuota);
  EXPECT_FALSE(s.refs().contains(s.ref("1")));
  EXPECT_FALSE(fs::exists(archive + "/roots/old"));
  EXPECT_TRUE(fs::is_regular_file(archive + "/since"));
}

}  // namespace
}  // namespace snapshot
