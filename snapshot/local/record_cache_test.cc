/*
 * Checks that the cache never changes an answer: not through eviction, not across stores, not
 * after a failed read, and not once a record has been pruned. The first tests call the cache
 * directly on records written by hand. The last one goes through the change queries on tracked
 * work folders, where the check that a record still exists has to come before the cache.
 */
#include "snapshot/local/record_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "snapshot/changes.h"
#include "snapshot/local/track.h"
#include "snapshot/marks/store.h"
#include "testing/process.h"

namespace snapshot::local {
namespace {

using marks::Entry;
using marks::FlatSnapshot;
using testing_support::TempDir;

// The name appears both in the path and as the link's target, so each name yields a record with
// different content and therefore a different id.
FlatSnapshot record_of(const std::string& worktree, const std::string& name) {
  FlatSnapshot flat;
  flat.worktree = worktree;
  flat.entries = {{"dir", Entry::dir()}, {"dir/" + name, Entry::link(name)}};
  return flat;
}

// The cache is shared by the whole process, so it is emptied before and after each test to keep
// one test's records out of the next.
class RecordCache : public ::testing::Test {
 protected:
  void SetUp() override { clear_record_cache(); }
  void TearDown() override { clear_record_cache(); }
};

TEST_F(RecordCache, EachRecordComesBackAsWrittenWhateverWasReadBefore) {
  TempDir dir;
  const std::string store = dir.file("store");
  std::vector<std::pair<std::string, FlatSnapshot>> written;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    FlatSnapshot flat = record_of("/w", name);
    // std::move is only a cast here; `flat` is emptied inside emplace_back, after write_root has
    // read it.
    written.emplace_back(*marks::write_root(store, flat), std::move(flat));
  }
  // Forwards, backwards and forwards again: hits, misses and evictions.
  for (int round = 0; round < 3; ++round) {
    for (size_t k = 0; k < written.size(); ++k) {
      // With two records kept, round 0 misses five times and leaves d and e. Round 1 runs
      // backwards, hits e and d, misses the rest and leaves a and b. Round 2 hits those two and
      // misses c, d and e.
      const auto& [id, flat] = written[round == 1 ? written.size() - 1 - k : k];
      auto read = cached_root(store, id);
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(**read, flat);
    }
  }
}

TEST_F(RecordCache, AnotherStoreIsAskedOfItsOwnFiles) {
  TempDir dir;
  const std::string id = *marks::write_root(dir.file("one"), record_of("/w", "a"));
  ASSERT_TRUE(cached_root(dir.file("one"), id).has_value());
  marks::ensure_folders(dir.file("two")).value();
  // The id is cached for store "one" by now. A key made of the id alone would answer here,
  // although "two" holds no such record.
  EXPECT_FALSE(cached_root(dir.file("two"), id).has_value());
}

TEST_F(RecordCache, AFailedReadIsNotKept) {
  TempDir dir;
  const std::string store = dir.file("store");
  // Works out the id of an empty record without writing it, so the first lookup can fail on an id
  // that becomes valid later.
  const std::string id = marks::encode_node([&] {
                           marks::Node top;
                           top.worktree = "/w";
                           return top;
                         }())
                             .id;
  marks::ensure_folders(store).value();
  EXPECT_FALSE(cached_root(store, id).has_value());
  const FlatSnapshot empty{"/w", std::nullopt, {}};
  ASSERT_EQ(marks::write_root(store, empty).value(), id);
  EXPECT_EQ(*cached_root(store, id).value(), empty);
}

// Through the queries: a repeated question gives the same answer, and a
// record pruned after it was read is refused, not served from memory.
TEST_F(RecordCache, APrunedRecordIsRefusedAfterItWasRead) {
  TempDir dir;
  const std::string work = dir.file("work");
  std::filesystem::create_directories(work);
  dir.write("work/kept.txt", "one\n");
  dir.write("work/edited.txt", "one\n");
  const SnapshotContext ctx = open_folder(dir.file("base"), work, {});
  const std::string before = track(ctx).value();
  dir.write("work/edited.txt", "two\n");
  dir.write("work/added.txt", "new\n");
  const std::string after = track(ctx).value();

  const std::vector<std::string> expected{"added.txt", "edited.txt"};
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(list_changed_files(ctx, before, after).value(), expected);
    EXPECT_EQ(file_patch(ctx, before, after, "edited.txt").value(),
              "diff --git a/edited.txt b/edited.txt\n--- a/edited.txt\n+++ b/edited.txt\n"
              "@@ -1,1 +1,1 @@\n-one\n+two\n");
  }

  marks::remove_root(store_dir(ctx), before);
  const auto files = list_changed_files(ctx, before, after);
  ASSERT_FALSE(files.has_value());
  EXPECT_EQ(files.error().message(), "보관 기간이 지났거나 삭제된 기록입니다");
  // The pruned record is now the second of the pair, so both positions have to be checked.
  const auto patch = file_patch(ctx, after, before, "edited.txt");
  ASSERT_FALSE(patch.has_value());
  EXPECT_EQ(patch.error().message(), "보관 기간이 지났거나 삭제된 기록입니다");
}

}  // namespace
}  // namespace snapshot::local
