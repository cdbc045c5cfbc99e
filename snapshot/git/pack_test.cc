/*
 * Runs the packing code on real git repositories in temporary folders. The PackStore fixture
 * creates blobs, loose or packed, whose ids the tests keep, and counts what lies on disk. A
 * typical test brings a store to a threshold, calls pack_objects, then checks the files left over
 * and asks a separate git process whether the ids can still be read. Others cover a failed
 * completeness check, the lock's age limit, two jobs at once and the reading of an index.
 */
#include "snapshot/git/pack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "snapshot/git/test_repo.h"

namespace snapshot::git {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the content is written out before
// the next step looks at the file.
void put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A plain repository whose git folder stands in for a private store.
struct PackStore {
  testing_support::TempDir dir;
  // Members are initialized in the order declared, so `dir` must stand above `root`, and `root`
  // above `objects`.
  std::string root = fs::canonical(dir.path()).string() + "/repo";
  GitStore store;
  std::string objects = root + "/.git/objects";
  // Goes on counting across calls, so that each blob has its own content. Equal content would hash
  // to the same object and upset the counts.
  int written = 0;

  PackStore() {
    fs::create_directories(root);
    git({"init", "-q"});
    store = GitStore{root + "/.git", root, ".", std::nullopt};
  }
  std::string git(const std::vector<std::string>& args, const std::string& input = "") const {
    return test::git_in(root, args, input);
  }
  // n new loose blobs in one git run; their ids.
  std::vector<std::string> add_loose(int n) {
    std::string paths;
    for (int i = 0; i < n; ++i) {
      paths +=
          dir.write("src/" + std::to_string(written) + ".txt", "blob " + std::to_string(written)) +
          "\n";
      ++written;
    }
    return line_list(git({"hash-object", "-w", "--stdin-paths"}, paths));
  }
  // A pack holding one new blob, with no loose copy left; the blob's id.
  std::string add_pack() {
    // pack-objects leaves the loose file where it was, so it is removed by hand; its path is the
    // first two digits of the id as folder and the rest as name. Each call adds one pack, as the
    // blob is new.
    const std::string id = add_loose(1).front();
    git({"pack-objects", "-q", objects + "/pack/pack"}, id + "\n");
    fs::remove(objects + "/" + id.substr(0, 2) + "/" + id.substr(2));
    return id;
  }
  std::vector<std::string> add_packs(int n) {
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back(add_pack());
    return ids;
  }
  // Goes by the two-character folder alone and does not check the file names, so decoys placed in
  // such a folder count too.
  size_t loose_count() const {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(objects)) {
      const std::string folder = e.path().parent_path().filename().string();
      if (e.is_regular_file() && folder.size() == 2) ++n;
    }
    return n;
  }
  // Stems of the packs a packing run would count.
  std::set<std::string> packs() const {
    // Computed apart from pack_stems, so the tests do not lean on the code they check. Packs with
    // a ".keep" or without an ".idx" are left out here as well.
    std::set<std::string> stems;
    for (const auto& e : fs::directory_iterator(objects + "/pack")) {
      const fs::path p = e.path();
      if (p.extension() != ".pack") continue;
      const std::string stem = (p.parent_path() / p.stem()).string();
      if (fs::exists(stem + ".idx") && !fs::exists(stem + ".keep")) {
        stems.insert(p.stem().string());
      }
    }
    return stems;
  }
  // Every id answers to cat-file, asked by a separate git process.
  void expect_readable(const std::vector<std::string>& ids) const {
    std::string input;
    for (const auto& id : ids) input += id + "\n";
    const std::string out = git({"cat-file", "--batch-check"}, input);
    // For an id it cannot find, cat-file prints the id followed by "missing" instead of failing.
    EXPECT_EQ(out.find("missing"), std::string::npos) << out;
  }
};

TEST(PackObjects, PacksLooseObjectsOnlyFromTheThresholdAndLeavesOtherNamesAlone) {
  PackStore s;
  // Both counts start one below their thresholds of 16 and 2048, so the first run must change
  // nothing.
  std::vector<std::string> ids = s.add_packs(15);
  const auto loose = s.add_loose(2047);
  ids.insert(ids.end(), loose.begin(), loose.end());
  // Names that are not loose objects, in places where loose objects live.
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789";
  // Each decoy breaks one rule: a name of 37 or 39 digits, a "g" among 38 characters, or a folder
  // that is not two hex digits long.
  const std::vector<std::string> decoys = {
      s.objects + "/ab/" + hex.substr(0, 37),       s.objects + "/ab/" + hex.substr(0, 39),
      s.objects + "/ab/" + hex.substr(0, 37) + "g", s.objects + "/info/" + hex.substr(0, 38),
      s.objects + "/a/" + hex.substr(0, 38),        s.objects + "/abc/" + hex.substr(0, 38)};
  for (const auto& path : decoys) {
    fs::create_directories(fs::path(path).parent_path());
    put(path, "decoy");
  }
  const auto before = test::folder_bytes(s.objects);

  ASSERT_TRUE(pack_objects(s.store).has_value());
  EXPECT_EQ(test::folder_bytes(s.objects), before) << "2047 loose objects and 15 packs";

  // The 2048th loose object sets off the packing. With 15 packs there is no merge, so the old ones
  // stay and the new one makes 16.
  const auto one_more = s.add_loose(1);
  ids.push_back(one_more.front());
  const auto old_packs = s.packs();
  const auto packed = pack_objects(s.store);
  ASSERT_TRUE(packed.has_value()) << packed.error().render();

  EXPECT_EQ(s.loose_count(), 3u);  // the decoys in "ab" stay
  for (const auto& path : decoys) EXPECT_TRUE(fs::exists(path)) << path;
  const auto after = s.packs();
  EXPECT_EQ(after.size(), 16u);
  for (const auto& stem : old_packs) EXPECT_TRUE(after.contains(stem)) << "old pack " << stem;
  EXPECT_FALSE(fs::exists(upkeep_lock_path(s.store)));
  s.expect_readable(ids);
}

TEST(PackObjects, SixteenPacksMergeWithTheLooseObjectsIntoOne) {
  PackStore s;
  std::vector<std::string> ids = s.add_packs(16);
  const auto loose = s.add_loose(3);
  ids.insert(ids.end(), loose.begin(), loose.end());
  // A kept pack and a pack without its index are neither counted nor deleted.
  const auto sixteen = s.packs();
  const std::string kept_id = s.add_pack();
  std::string kept;
  for (const auto& stem : s.packs()) {
    if (!sixteen.contains(stem)) kept = stem;
  }
  // Written only after the stem was found, because packs() skips a pack once it has its ".keep".
  put(s.objects + "/pack/" + kept + ".keep", "");
  const std::string orphan = s.objects + "/pack/pack-0000000000000000000000000000000000000000.pack";
  put(orphan, "not a pack");

  const auto packed = pack_objects(s.store);
  ASSERT_TRUE(packed.has_value()) << packed.error().render();

  EXPECT_EQ(s.loose_count(), 0u);
  // Counts just the merged pack, since packs() passes over the kept one and the orphan.
  EXPECT_EQ(s.packs().size(), 1u);
  EXPECT_TRUE(fs::exists(s.objects + "/pack/" + kept + ".pack"));
  EXPECT_TRUE(fs::exists(s.objects + "/pack/" + kept + ".idx"));
  EXPECT_TRUE(fs::exists(orphan));
  ids.push_back(kept_id);
  s.expect_readable(ids);
}

TEST(PackObjects, AnObjectMissingFromTheNewPackDeletesNothing) {
  PackStore s;
  // One loose object is far below its threshold; the 16 packs are what make the run go ahead, and
  // they put old packs at stake.
  s.add_packs(16);
  const std::string id = s.add_loose(1).front();
  // The same object under an upper-case name: counted as a second id that the
  // new pack, naming objects in lower case, does not list.
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::create_directories(s.objects + "/" + upper.substr(0, 2));
  fs::copy_file(s.objects + "/" + id.substr(0, 2) + "/" + id.substr(2),
                s.objects + "/" + upper.substr(0, 2) + "/" + upper.substr(2));
  const auto old_packs = s.packs();

  // There are 17 objects under 18 ids: 16 packed, one loose and its upper-case twin. The new pack
  // lists 17, so the completeness check stops the run before the first delete.
  const auto packed = pack_objects(s.store);
  ASSERT_FALSE(packed.has_value());
  EXPECT_EQ(packed.error().render(), "묶은 개체가 모자라 아무것도 지우지 않았다");
  EXPECT_EQ(s.loose_count(), 2u);
  // Tests for containment, not equality, because the new pack was already written when the check
  // failed.
  for (const auto& stem : old_packs) EXPECT_TRUE(s.packs().contains(stem)) << stem;
  // The lock goes on the failing path too, through the destructor.
  EXPECT_FALSE(fs::exists(upkeep_lock_path(s.store)));
}

TEST(PackObjects, AHeldLockIsRespectedAndAStaleOneCleared) {
  // The ages lie on both sides of one hour. The first leaves 100 seconds to spare, so a slow run
  // does not push the lock over the limit.
  struct Case {
    std::chrono::seconds lock_age;
    bool lock_left;
  };
  for (const Case c :
       {Case{std::chrono::seconds(3500), true}, Case{std::chrono::seconds(3601), false}}) {
    SCOPED_TRACE(c.lock_age.count());
    PackStore s;
    s.add_packs(16);
    const std::string lock = upkeep_lock_path(s.store);
    put(lock, "");
    fs::last_write_time(lock, fs::file_time_type::clock::now() - c.lock_age);
    const auto before = s.packs();

    // Finding the store locked counts as success, not as an error, even for the attempt that
    // clears a stale lock.
    ASSERT_TRUE(pack_objects(s.store).has_value());
    EXPECT_EQ(s.packs(), before) << "the job that finds a lock does nothing";
    EXPECT_EQ(fs::exists(lock), c.lock_left);

    // The attempt that cleared the lock did no packing, so it takes a second call to merge the 16
    // packs.
    if (!c.lock_left) {
      ASSERT_TRUE(pack_objects(s.store).has_value());
      EXPECT_EQ(s.packs().size(), 1u) << "the next job runs";
    }
  }
}

TEST(PackObjects, TheStoreStaysReadableWhilePacking) {
  PackStore s;
  std::vector<std::string> ids = s.add_packs(16);
  const auto loose = s.add_loose(200);
  ids.insert(ids.end(), loose.begin(), loose.end());

  std::atomic<bool> done{false};
  std::thread reader([&] {
    int rounds = 0;
    // At least two rounds run even if packing ends before the reader gets going.
    while (!done.load() || rounds < 2) {
      s.expect_readable(ids);
      ++rounds;
    }
  });
  // Two jobs at once, as two processes sharing the store would start them:
  // the lock lets one work; neither fails.
  Result<void> first, second;
  std::thread other([&] { second = pack_objects(s.store); });
  first = pack_objects(s.store);
  other.join();
  // Set only after both jobs have ended, so the reader keeps asking for as long as either may be
  // deleting files.
  done = true;
  reader.join();

  // A job that finds the lock taken returns success as well, so both results must hold a value
  // whichever wins.
  EXPECT_TRUE(first.has_value());
  EXPECT_TRUE(second.has_value());
  if (s.packs().size() != 1u) {
    ASSERT_TRUE(pack_objects(s.store).has_value());
  }
  EXPECT_EQ(s.packs().size(), 1u);
  EXPECT_EQ(s.loose_count(), 0u);
  s.expect_readable(ids);
}

TEST(PackIndexObjects, ListsThePackedIdsAndFailsOnAMissingIndex) {
  PackStore s;
  const std::string id = s.add_pack();
  const std::string stem = *s.packs().begin();
  const auto ids = pack_index_objects(s.store, s.objects + "/pack/" + stem + ".idx");
  ASSERT_TRUE(ids.has_value()) << ids.error().render();
  // Compares the whole list, so an offset taken for an id or a stray extra entry would show.
  EXPECT_EQ(*ids, std::vector<std::string>{id});
  // With no such file, the read fails before git is started.
  EXPECT_FALSE(pack_index_objects(s.store, s.objects + "/pack/none.idx").has_value());
}

}  // namespace
}  // namespace snapshot::git
