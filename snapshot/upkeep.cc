#include "snapshot/upkeep.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "base/thread.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "snapshot/disk.h"
#include "snapshot/git/pack.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/store.h"
#include "snapshot/marks/store.h"

namespace snapshot::git {

namespace {

constexpr std::string_view kPruneAge = "1.hour.ago";

// The day of "refs/orvo/<day>/<tree id>": a decimal number, one leading '+'
// allowed; anything else leaves the ref alone.
std::optional<uint64_t> ref_day(std::string_view ref) {
  size_t start = 0;
  for (int skip = 0; skip < 2; ++skip) {
    const size_t slash = ref.find('/', start);
    if (slash == std::string_view::npos) return std::nullopt;
    start = slash + 1;
  }
  std::string_view day = ref.substr(start, ref.find('/', start) - start);
  if (day.starts_with('+')) day.remove_prefix(1);
  if (day.empty() || day.front() == '+' || day.front() == '-') return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(day.data(), day.data() + day.size(), value);
  if (ec != std::errc{} || end != day.data() + day.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<void> delete_old_refs(const GitStore& store, uint64_t cutoff_day) {
  GitCommand list = store_cmd(store);
  list.arg({"for-each-ref", "--format=%(refname)", "refs/orvo/"});
  for (const std::string& ref : line_list(ORVO_TRY(run_git(list, std::nullopt, {0})))) {
    const auto day = ref_day(ref);
    if (!day || *day >= cutoff_day) continue;
    GitCommand drop = store_cmd(store);
    drop.arg({"update-ref", "-d", ref});
    ORVO_TRY(run_git(drop, std::nullopt, {0}));
  }
  return {};
}

Result<void> expire_refs(const GitStore& store, std::chrono::nanoseconds retention, uint64_t quota,
                         std::chrono::system_clock::time_point now) {
  const auto lock = UpkeepLock::take(store);
  if (!lock) return {};

  const std::string archive = local::git_archive_folder(store);
  ORVO_TRY(orvo::os::make_folders(archive));
  const std::string since = archive + "/since";
  if (!disk::is_regular(since)) ORVO_TRY(write_file(since, ""));

  const uint64_t today = day_number(now);
  const auto retention_days =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(retention).count()) /
      86400;
  const uint64_t cutoff = today > retention_days ? today - retention_days : 0;
  ORVO_TRY(delete_old_refs(store, cutoff));

  // The stamp is never refreshed: from the day the store is a retention old,
  // every pass prunes what no ref reaches any more.
  const bool prune = disk::age_of(since, now) >= retention;
  ORVO_TRY(repack_store(store, prune ? std::optional<std::string>(kPruneAge) : std::nullopt));

  if (marks::folder_size(store.git_dir) > quota) {
    ORVO_TRY(delete_old_refs(store, today));
    ORVO_TRY(repack_store(store, std::string(kPruneAge)));
  }
  return {};
}

}  // namespace snapshot::git

namespace snapshot::local {

namespace {

namespace fs = std::filesystem;

std::atomic<uint64_t> local_count{0};

// Runs the work on a detached thread; without one it waits for a later
// snapshot (this one is written by now). False when no thread started.
bool detach(std::function<void()> work) {
  return orvo::start_detached("스냅샷 정리", std::move(work)).has_value();
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A folder's identity, whatever path names it; none when it is missing.
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path, bool follow) {
  struct stat st {};
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

// How long ago a store was last used: its newest record, else its index,
// else the store folder itself; 0 when nothing tells.
std::chrono::nanoseconds store_age(const std::string& entry, const std::string& archive,
                                   std::chrono::system_clock::time_point now) {
  if (const auto youngest = marks::youngest_root_age(archive)) {
    // The archive measures against the real clock; shift to `now`.
    const auto age = *youngest + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     now - std::chrono::system_clock::now());
    return std::max(age, std::chrono::nanoseconds{0});
  }
  const std::string index = entry + "/index";
  return disk::age_of(disk::is_regular(index) ? index : entry, now);
}

}  // namespace

uint64_t next_local_count() {
  return local_count.fetch_add(1);
}

std::string git_archive_folder(const git::GitStore& store) {
  return store.git_dir + "/orvo";
}

bool maintenance_due(const std::string& archive_folder, std::chrono::system_clock::time_point now) {
  const std::string stamp = archive_folder + "/tended";
  // A stamp whose time cannot be read or lies in the future has age 0.
  if (disk::is_regular(stamp) && disk::age_of(stamp, now) < kUpkeepInterval) return false;
  return git::write_file(stamp, std::to_string(next_local_count())).has_value();
}

void sweep_stores(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                  const std::vector<std::string>& spared,
                  std::chrono::system_clock::time_point now) {
  const auto names = disk::list_names(base);
  if (!names) return;
  std::vector<std::pair<dev_t, ino_t>> kept;
  for (const std::string& folder : spared) {
    if (const auto id = identity(folder, true)) kept.push_back(*id);
  }

  for (const std::string& raw : *names) {
    const std::string name = utf8::make_valid(raw);
    const std::string entry = base + "/" + raw;
    if (const auto id = identity(entry, false); id && std::ranges::find(kept, *id) != kept.end()) {
      continue;
    }

    if (name.find(".init-") != std::string::npos) {
      if (disk::age_of(entry, now) > retention) remove_tree(entry);
      continue;
    }
    const bool git_store = disk::is_regular(entry + "/HEAD") && disk::is_regular(entry + "/config");
    if (!git_store && !name.starts_with("files-")) continue;
    const std::string archive = git_store ? entry + "/orvo" : entry;
    if (store_age(entry, archive, now) > retention) {
      remove_tree(entry);
    } else {
      marks::collect_garbage(archive, retention, quota, kUpkeepGrace);
    }
  }
}

void git_upkeep(const git::GitStore& store, std::chrono::nanoseconds retention, uint64_t quota) {
  (void)git::expire_refs(store, retention, quota);
  marks::collect_garbage(git_archive_folder(store), retention, quota, kUpkeepGrace);
}

bool start_sweep_once(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                      std::vector<std::string> spared) {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return false;
  // A sweep that found no thread is left to a later snapshot.
  if (!detach([base, retention, quota, spared = std::move(spared)] {
        sweep_stores(base, retention, quota, spared, std::chrono::system_clock::now());
      })) {
    started = false;
    return false;
  }
  return true;
}

void start_archive_upkeep(const std::string& archive_folder, std::chrono::nanoseconds retention,
                          uint64_t quota) {
  (void)detach([archive_folder, retention, quota] {
    marks::collect_garbage(archive_folder, retention, quota, kUpkeepGrace);
  });
}

void start_git_upkeep(const git::GitStore& store, std::chrono::nanoseconds retention,
                      uint64_t quota) {
  (void)detach([store, retention, quota] { git_upkeep(store, retention, quota); });
}

}  // namespace snapshot::local
