/*
 * Decides when stores need upkeep and runs it on detached threads, so that a snapshot does not
 * wait for it. A stamp file in each store spaces its upkeep a day apart, and a sweep started once
 * per process goes through the stores under the base, removing those unused for longer than the
 * retention and collecting garbage in the others. Age is judged by file times, and an unknown age
 * never leads to removal.
 */
#include "snapshot/local/upkeep.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "base/utf8.h"
#include "os/folders.h"
#include "snapshot/disk.h"
#include "snapshot/git/store.h"
#include "snapshot/local/context.h"
#include "snapshot/marks/store.h"
#include "snapshot/upkeep.h"

namespace snapshot::local {

namespace {

std::atomic<uint64_t> stamp_counter{0};

// Gives nothing if the path cannot be read or its time lies in the future, so callers never see a
// negative age.
std::optional<std::chrono::nanoseconds> age_if_known(const std::string& path,
                                                     std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  if (written > now) return std::nullopt;
  return now - written;
}

// Errors are dropped, so one entry that cannot be deleted does not stop the sweep.
void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// The thread may outlive its caller, so `work` must own all it uses; the closures below capture by
// value for that reason.
void detach(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    // The snapshot is written by now; its upkeep waits for a later one.
  }
}

}  // namespace

bool maintenance_due(const std::string& store) {
  const std::string stamp = orvo::os::join_path(store, "tended");
  if (disk::is_regular(stamp)) {
    const auto age = age_if_known(stamp, std::chrono::system_clock::now());
    // A stamp 23 hours old means not due, one of exactly 86'400 seconds means due, and a store
    // without a stamp is due at once.
    if (!age || *age < std::chrono::seconds(86'400)) return false;
  }
  // The stamp is renewed before the upkeep runs, so further calls that day get false. If it cannot
  // be written, the answer is false too.
  return git::write_file(stamp, std::to_string(stamp_counter.fetch_add(1))).has_value();
}

void sweep_stores(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                  const std::set<std::string>& keep) {
  const auto names = disk::list_names(base);
  if (!names) return;
  const auto now = std::chrono::system_clock::now();
  for (const auto& raw : *names) {
    // The repaired name is only for matching; paths and `keep` need the raw bytes as they are on
    // disk.
    const std::string name = utf8::make_valid(raw);
    const std::string entry = orvo::os::join_path(base, raw);
    const bool git_store = disk::is_regular(orvo::os::join_path(entry, "HEAD")) &&
                           disk::is_regular(orvo::os::join_path(entry, "config"));
    // Tested before the store kinds, so such a folder is never collected, only removed once its
    // age is known and past the retention.
    if (name.find(".init-") != std::string::npos) {
      const auto age = age_if_known(entry, now);
      if (age && *age > retention) remove_tree(entry);
      continue;
    }
    if (!git_store && !name.starts_with("files-")) continue;
    const std::string archive = git_store ? orvo::os::join_path(entry, "orvo") : entry;
    auto age = marks::youngest_root_age(archive);
    if (!age) {
      // A store without roots is dated by its index file if it has one, otherwise by its own
      // folder.
      const std::string index = orvo::os::join_path(entry, "index");
      age = age_if_known(disk::is_regular(index) ? index : entry, now);
    }
    // With a retention of 7 days, a youngest root of 8 days lets the store go and one of 6 days
    // does not. An unknown age counts as zero.
    if (age.value_or(std::chrono::nanoseconds(0)) > retention && !keep.contains(raw)) {
      remove_tree(entry);
    } else {
      marks::collect_garbage(archive, retention, quota, kBackgroundGrace);
    }
  }
}

bool start_sweep_once(const std::string& base, std::chrono::nanoseconds retention, uint64_t quota,
                      std::set<std::string> keep) {
  static std::atomic<bool> started{false};
  // exchange lets exactly one caller through, even when several arrive together. True means that
  // this call was the first, not that the sweep has finished.
  if (started.exchange(true)) return false;
  detach([base, retention, quota, keep = std::move(keep)] {
    sweep_stores(base, retention, quota, keep);
  });
  return true;
}

void start_archive_upkeep(const std::string& store, std::chrono::nanoseconds retention,
                          uint64_t quota) {
  detach([store, retention, quota] {
    marks::collect_garbage(store, retention, quota, kBackgroundGrace);
  });
}

void start_git_upkeep(const git::GitStore& git, const std::string& archive,
                      std::chrono::nanoseconds retention, uint64_t quota) {
  // Ref expiry (with its repack) first, then the store's own archive.
  (void)archive;
  detach([git, retention, quota] { git_upkeep(git, retention, quota); });
}

}  // namespace snapshot::local
