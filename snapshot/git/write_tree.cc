#include "snapshot/git/write_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/thread.h"
#include "remote/texts/secret_names.h"
#include "snapshot/disk.h"
#include "snapshot/git/pack.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/store.h"
#include "snapshot/ignore/rules.h"

namespace snapshot::git {

namespace {

std::mutex upkeep_gate;
std::optional<std::chrono::steady_clock::time_point> upkeep_started;

void start_packing(const GitStore& store) {
  if (!take_upkeep_turn(std::chrono::steady_clock::now())) return;
  // No thread to spare: the snapshot is complete without the packing.
  (void)orvo::start_detached("스냅샷 묶기", [store] { (void)pack_objects(store); });
}

// From git 2.37 on, update-index writes the objects it adds in one run into
// one pack when they are over core.bigFileThreshold; older versions made a
// pack per object.
bool update_index_packs() {
  static const bool packs = [] {
    GitCommand cmd = scrub_env();
    cmd.arg("version");
    auto out = run_git(cmd, std::nullopt, {0});
    if (!out) return false;
    unsigned major = 0, minor = 0;
    return std::sscanf(out->c_str(), "git version %u.%u", &major, &minor) == 2 &&
           (major > 2 || (major == 2 && minor >= 37));
  }();
  return packs;
}

// Adds many new files straight into one pack: thousands of loose objects
// cost a file each now and a packing run in the background after. A few
// stay loose, as the packing gathers loose objects only from
// kLooseObjectThreshold on, so small snapshots do not pile up packs.
void pack_when_many(GitCommand& cmd, size_t additions) {
  if (additions < kLooseObjectThreshold || !update_index_packs()) return;
  cmd.arg({"-c", "core.bigFileThreshold=1", "-c", "pack.compression=1"});
}

// Folders below the top that hold an entry ".git" of any kind: nested
// repositories, which the scan records as "repo" without looking in. git
// lists a valid one as one folder entry, never added, but walks into one it
// cannot open (no HEAD yet, a broken link file) and lists its files.
class NestedRepositories {
 public:
  explicit NestedRepositories(const std::string& top) : top_(top) {}

  // True when a folder on the way to the path is one.
  bool contain(std::string_view path) {
    for (size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      const std::string folder(path.substr(0, slash));
      auto [it, added] = known_.try_emplace(folder, false);
      if (added) {
        struct stat st {};
        it->second = stat((top_ + "/" + folder + "/.git").c_str(), &st) == 0;
      }
      if (it->second) return true;
    }
    return false;
  }

 private:
  const std::string& top_;
  std::map<std::string, bool> known_;
};

// Steps 5 to 15 on the temporary index: the tree id, or the error.
Result<WrittenTree> update_index(const GitStore& store, const std::string& index) {
  const std::string pathspec = literal_pathspec(store.prefix);
  auto command = [&](std::initializer_list<std::string_view> args) {
    GitCommand cmd = store_cmd(store, index);
    cmd.arg(args);
    return cmd;
  };
  auto git = [&](std::initializer_list<std::string_view> args,
                 const std::optional<std::string>& input = std::nullopt) {
    return run_git(command(args), input, {0});
  };

  // Calls 1 to 3 only read the temporary index and the work tree. The
  // listing of ignored paths a snapshot takes after the write runs beside
  // them: when the write changes no entry, it holds for the index written.
  auto listed = run_git_together({
      command({"diff-files", "--name-only", "-z", "--", pathspec}),
      command({"ls-files", "--others", "--exclude-standard", "-z", "--", pathspec}),
      command({"ls-files", "-z"}),
      ignored_listing(store, index),
  });
  for (size_t i = 0; i < 3; ++i) {
    if (!listed[i]) return fail(listed[i].error());
  }

  std::vector<std::string> changed = split_nul_list(*listed[0]);
  for (auto& p : changed) {
    while (!p.empty() && p.back() == '/') p.pop_back();
  }
  std::vector<std::string> untracked;
  for (auto& p : split_nul_list(*listed[1])) {
    if (!p.ends_with('/')) untracked.push_back(std::move(p));
  }

  std::vector<std::string> candidates = changed;
  candidates.insert(candidates.end(), untracked.begin(), untracked.end());
  const PathSet left_out = ORVO_TRY(left_out_paths(store, candidates));

  ignore::IgnoreRules rules = ignore::new_ignore_rules(store.work_tree);
  ignore::load_along_path(rules, store.prefix == "." ? std::string() : store.prefix);
  NestedRepositories nested(store.work_tree);
  std::set<std::string> skipped;  // rule-ignored, big or nested untracked paths
  for (const auto& p : untracked) {
    if (left_out.contains(p)) continue;
    ignore::load_along_path(rules, p);
    if (ignore::is_ignored(rules, p, false) || is_big_file(store, p) || nested.contain(p) ||
        is_special_file(store, p)) {
      skipped.insert(p);
    }
  }

  std::set<std::string> removals;
  for (const auto& p : split_nul_list(*listed[2])) {
    if (remote::is_secret_path(p)) removals.insert(p);
  }
  for (const auto& p : changed) {
    if (left_out.contains(p) || is_special_file(store, p)) removals.insert(p);
  }
  if (!removals.empty()) {
    std::string input;
    for (const auto& p : removals) input += p + '\0';
    ORVO_TRY(git({"update-index", "--force-remove", "-z", "--stdin"}, input));
  }

  std::string additions;
  size_t added = 0;
  for (const auto& p : candidates) {
    if (left_out.contains(p) || skipped.contains(p) || removals.contains(p)) continue;
    additions += p + '\0';
    ++added;
  }
  if (added > 0) {
    GitCommand cmd = store_cmd(store, index);
    pack_when_many(cmd, added);
    cmd.arg({"update-index", "--add", "--remove", "--replace", "-z", "--stdin"});
    ORVO_TRY(run_git(cmd, additions, {0}));
  }

  WrittenTree written{trimmed_value(ORVO_TRY(git({"write-tree"}))), std::nullopt};
  if (written.tree.size() < 40 || !is_hex_text(written.tree)) return fail("tree 값이 이상하다");
  if (removals.empty() && added == 0 && listed[3]) {
    written.listings = IndexListings{paths_under(split_nul_list(*listed[2]), store.prefix),
                                     split_nul_list(*listed[3])};
  }
  return written;
}

}  // namespace

bool take_upkeep_turn(std::chrono::steady_clock::time_point now) {
  std::lock_guard hold(upkeep_gate);
  if (upkeep_started &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *upkeep_started).count() <= 599) {
    return false;
  }
  upkeep_started = now;
  return true;
}

bool is_special_file(const GitStore& store, std::string_view path) {
  struct stat st {};
  const std::string full = store.work_tree + "/" + std::string(path);
  if (lstat(full.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

bool is_big_file(const GitStore& store, std::string_view path) {
  struct stat st {};
  const std::string full = store.work_tree + "/" + std::string(path);
  if (lstat(full.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) &&
         static_cast<uint64_t>(st.st_size) > kBigFileBytes;
}

Result<std::string> write_snapshot_tree(const GitStore& store) {
  return ORVO_TRY(write_snapshot_tree_listed(store)).tree;
}

Result<WrittenTree> write_snapshot_tree_listed(const GitStore& store) {
  struct stat st {};
  if (stat(store.work_tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return WrittenTree{std::string(kEmptyTree), std::nullopt};
  }
  std::lock_guard hold(store_index_lock());
  ORVO_TRY(init_store_repo(store));

  const std::string store_index = store.git_dir + "/index";
  const std::string index = store.git_dir + "/index.orvo-" + std::to_string(getpid()) + "-" +
                            std::to_string(next_temp_name());
  unlink(index.c_str());
  if (stat(store_index.c_str(), &st) == 0 && link(store_index.c_str(), index.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(store_index, index, ec);
    if (ec) return fail(Error(ec.message()).context("스냅숏 색인을 복사하지 못했다"));
  }

  Result<WrittenTree> tree = update_index(store, index);
  if (!tree) {
    unlink(index.c_str());
    return tree;
  }
  struct stat kept {};
  if (stat(index.c_str(), &st) != 0) {
    unlink(index.c_str());
  } else if (stat(store_index.c_str(), &kept) == 0 && kept.st_dev == st.st_dev &&
             kept.st_ino == st.st_ino) {
    // git left the linked index as it was: the store index already holds this
    // state, and a rename between two links of one file would do nothing.
    unlink(index.c_str());
  } else if (rename(index.c_str(), store_index.c_str()) != 0) {
    return fail(disk::os_error(store_index, errno));
  }
  start_packing(store);
  return tree;
}

Result<void> update_snapshot_ref(const GitStore& store, std::string_view tree) {
  ORVO_TRY(check_tree_id(tree));
  if (tree == kEmptyTree) return {};
  GitCommand cmd = store_cmd(store);
  cmd.arg({"update-ref",
           "refs/orvo/" + std::to_string(today_day_number()) + "/" + std::string(tree), tree});
  ORVO_TRY(run_git(cmd, std::nullopt, {0}));
  return {};
}

}  // namespace snapshot::git
