#include "snapshot/git/write_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "remote/lib/secret_names.h"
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
  try {
    std::thread([store] { (void)pack_objects(store); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the snapshot is complete without the packing.
  }
}

// Steps 5 to 15 on the temporary index: the tree id, or the error.
Result<std::string> update_index(const GitStore& store, const std::string& index) {
  const std::string pathspec = literal_pathspec(store.prefix);
  auto git = [&](std::initializer_list<std::string_view> args,
                 const std::optional<std::string>& input = std::nullopt) {
    GitCommand cmd = store_cmd(store, index);
    cmd.arg(args);
    return run_git(cmd, input, {0});
  };

  std::vector<std::string> changed =
      split_nul_list(TRY(git({"diff-files", "--name-only", "-z", "--", pathspec})));
  for (auto& p : changed) {
    while (!p.empty() && p.back() == '/') p.pop_back();
  }
  std::vector<std::string> untracked;
  for (auto& p : split_nul_list(
           TRY(git({"ls-files", "--others", "--exclude-standard", "-z", "--", pathspec})))) {
    if (!p.ends_with('/')) untracked.push_back(std::move(p));
  }

  std::vector<std::string> candidates = changed;
  candidates.insert(candidates.end(), untracked.begin(), untracked.end());
  const PathSet left_out = TRY(left_out_paths(store, candidates));

  ignore::IgnoreRules rules = ignore::new_ignore_rules(store.work_tree);
  ignore::load_along_path(rules, store.prefix == "." ? std::string() : store.prefix);
  std::set<std::string> skipped;  // rule-ignored or big untracked paths
  for (const auto& p : untracked) {
    if (left_out.contains(p)) continue;
    ignore::load_along_path(rules, p);
    if (ignore::is_ignored(rules, p, false) || is_big_file(store, p)) skipped.insert(p);
  }

  std::set<std::string> removals;
  for (const auto& p : split_nul_list(TRY(git({"ls-files", "-z"})))) {
    if (remote::is_secret_path(p)) removals.insert(p);
  }
  for (const auto& p : changed) {
    if (left_out.contains(p)) removals.insert(p);
  }
  if (!removals.empty()) {
    std::string input;
    for (const auto& p : removals) input += p + '\0';
    TRY(git({"update-index", "--force-remove", "-z", "--stdin"}, input));
  }

  std::string additions;
  for (const auto& p : candidates) {
    if (!left_out.contains(p) && !skipped.contains(p)) additions += p + '\0';
  }
  if (!additions.empty()) {
    TRY(git({"update-index", "--add", "--remove", "--replace", "-z", "--stdin"}, additions));
  }

  const std::string tree = trimmed_value(TRY(git({"write-tree"})));
  if (tree.size() < 40 || !is_hex_text(tree)) return fail("tree 값이 이상하다");
  return tree;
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

bool is_big_file(const GitStore& store, std::string_view path) {
  struct stat st {};
  const std::string full = store.work_tree + "/" + std::string(path);
  if (lstat(full.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) &&
         static_cast<uint64_t>(st.st_size) > kBigFileBytes;
}

Result<std::string> write_snapshot_tree(const GitStore& store) {
  struct stat st {};
  if (stat(store.work_tree.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::string(kEmptyTree);
  }
  std::lock_guard hold(store_index_lock());
  TRY(init_store_repo(store));

  const std::string store_index = store.git_dir + "/index";
  const std::string index = store.git_dir + "/index.orvo-" + std::to_string(getpid()) + "-" +
                            std::to_string(next_temp_name());
  unlink(index.c_str());
  if (stat(store_index.c_str(), &st) == 0 && link(store_index.c_str(), index.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(store_index, index, ec);
    if (ec) return fail(Error(ec.message()).context("스냅숏 색인을 복사하지 못했다"));
  }

  Result<std::string> tree = update_index(store, index);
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
  TRY(check_tree_id(tree));
  if (tree == kEmptyTree) return {};
  GitCommand cmd = store_cmd(store);
  cmd.arg({"update-ref",
           "refs/orvo/" + std::to_string(today_day_number()) + "/" + std::string(tree), tree});
  TRY(run_git(cmd, std::nullopt, {0}));
  return {};
}

}  // namespace snapshot::git
