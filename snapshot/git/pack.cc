/*
 * Gathers a store's loose objects, and its packs once there are enough, into a new pack. The
 * object ids found on disk go to git pack-objects, and the new index is read back and compared
 * with them before the old copies are deleted. Any failure on the way returns early and leaves
 * those copies in place. The upkeep lock is held from before the packing until the function
 * returns.
 */
#include "snapshot/git/pack.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

#include "snapshot/disk.h"
#include "snapshot/git/queries.h"

namespace snapshot::git {

namespace {

struct LooseObject {
  std::string id;    // folder name + file name
  std::string path;  // the file to delete once packed
};

std::vector<LooseObject> loose_objects(const std::string& objects) {
  std::vector<LooseObject> found;
  for (const std::string& folder : disk::list_names(objects).value_or(std::vector<std::string>{})) {
    if (folder.size() != 2 || !is_hex_text(folder)) continue;
    const std::string dir = objects + "/" + folder;
    for (const std::string& name : disk::list_names(dir).value_or(std::vector<std::string>{})) {
      // Together with the two folder digits this makes 40 or 64 digits, the lengths of SHA-1 and
      // SHA-256 ids.
      if ((name.size() != 38 && name.size() != 62) || !is_hex_text(name)) continue;
      found.push_back(LooseObject{folder + name, dir + "/" + name});
    }
  }
  return found;
}

// Stems of "<stem>.pack" files with their ".idx" and neither a ".keep" nor a
// ".promisor"; ascending.
std::set<std::string> pack_stems(const std::string& pack_dir) {
  const auto names = disk::list_names(pack_dir).value_or(std::vector<std::string>{});
  const std::set<std::string> files(names.begin(), names.end());
  std::set<std::string> stems;
  for (const std::string& name : files) {
    constexpr std::string_view kPack = ".pack";
    if (!name.ends_with(kPack)) continue;
    const std::string stem = name.substr(0, name.size() - kPack.size());
    if (files.contains(stem + ".idx") && !files.contains(stem + ".keep") &&
        !files.contains(stem + ".promisor")) {
      stems.insert(stem);
    }
  }
  return stems;
}

Result<void> add_pack_ids(const GitStore& store, const std::string& idx_path,
                          std::set<std::string>& into) {
  for (std::string& id : ORVO_TRY(pack_index_objects(store, idx_path))) into.insert(std::move(id));
  return {};
}

}  // namespace

std::string upkeep_lock_path(const GitStore& store) {
  return store.git_dir + "/orvo-pack.lock";
}

std::optional<UpkeepLock> UpkeepLock::take(const GitStore& store) {
  std::string path = upkeep_lock_path(store);
  if (!try_take_lock(path)) return std::nullopt;
  return UpkeepLock(std::move(path));
}

// Emptying the other path passes on the duty to delete the file. Without it, the temporary that
// take() moves into its optional would remove the lock on its way out.
UpkeepLock::UpkeepLock(UpkeepLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}

UpkeepLock::~UpkeepLock() {
  if (!path_.empty()) unlink(path_.c_str());
}

Result<std::vector<std::string>> pack_index_objects(const GitStore& store,
                                                    const std::string& idx_path) {
  const std::string bytes = ORVO_TRY(disk::read_whole(idx_path));
  GitCommand cmd = store_cmd(store);
  cmd.arg("show-index");
  // show-index reads the index from standard input and prints the offset, then the id, on each
  // line.
  return second_words(ORVO_TRY(run_git(cmd, bytes, {0})));
}

Result<void> pack_objects(const GitStore& store) {
  const std::string objects = store.git_dir + "/objects";
  const std::string pack_dir = objects + "/pack";
  const std::vector<LooseObject> loose = loose_objects(objects);
  const std::set<std::string> packs = pack_stems(pack_dir);
  // Either count is enough to go on: 16 packs with no loose object, or 2048 loose objects with no
  // pack.
  if (packs.size() < kPackCountThreshold && loose.size() < kLooseObjectThreshold) return {};

  const auto lock = UpkeepLock::take(store);
  if (!lock) return {};

  // A set, because an object may lie loose and in several packs at once; git gets each id once.
  std::set<std::string> to_pack;
  for (const LooseObject& object : loose) to_pack.insert(object.id);
  // Below the pack threshold only the loose objects are gathered: the
  // existing packs stay as they are.
  const bool merge = packs.size() >= kPackCountThreshold;
  if (merge) {
    for (const std::string& stem : packs) {
      ORVO_TRY(add_pack_ids(store, pack_dir + "/" + stem + ".idx", to_pack));
    }
  }
  if (to_pack.empty()) return {};

  std::string input;
  for (const std::string& id : to_pack) input += id + "\n";
  GitCommand cmd = store_cmd(store);
  // The settings bound the load of a background job; the window memory limit applies per thread.
  cmd.arg({"-c", "pack.threads=2", "-c", "pack.windowMemory=64m", "pack-objects", "-q",
           "--non-empty", pack_dir + "/pack"});
  const std::string out = ORVO_TRY(run_git(cmd, input, {0}));

  std::set<std::string> new_stems;
  std::set<std::string> packed;
  // pack-objects prints the hash that names the pack, one line for each pack if it splits the
  // output, so the ids of all of them are collected.
  for (const std::string& line : line_list(out)) {
    const std::string hash = trimmed_value(line);
    if (hash.empty()) continue;
    new_stems.insert("pack-" + hash);
    ORVO_TRY(add_pack_ids(store, pack_dir + "/pack-" + hash + ".idx", packed));
  }
  const bool complete = !packed.empty() && std::ranges::all_of(to_pack, [&](const std::string& id) {
    return packed.contains(id);
  });
  if (!complete) return fail("묶은 개체가 모자라 아무것도 지우지 않았다");

  // From here on each listed object can be read from the new pack. Only files listed at the start
  // go; objects written since then stay.
  for (const LooseObject& object : loose) unlink(object.path.c_str());
  if (merge) {
    // The index goes first because git finds packs through it; a pack without one is also no
    // longer counted by pack_stems. Endings that a pack lacks just fail to unlink.
    static constexpr std::array<std::string_view, 5> kEndings = {".idx", ".pack", ".rev", ".bitmap",
                                                                 ".mtimes"};
    for (const std::string& stem : packs) {
      // The new pack can get the name of an old one, for instance when that one already held every
      // object. Deleting it would destroy the copy just checked.
      if (new_stems.contains(stem)) continue;
      for (std::string_view ending : kEndings) {
        unlink((pack_dir + "/" + stem + std::string(ending)).c_str());
      }
    }
  }
  return {};
}

}  // namespace snapshot::git
