#include "snapshot/git/read_tree.h"

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "base/utf8.h"
#include "remote/texts/secret_names.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/store.h"

namespace snapshot::git {

namespace {

Result<std::string> store_git(const GitStore& store, std::initializer_list<std::string_view> args) {
  GitCommand cmd = store_cmd(store);
  cmd.arg(args);
  return run_git(cmd, std::nullopt, {0});
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace

uint64_t parse_count(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty()) return 0;
  uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

Result<TreeListing> list_tree(const GitStore& store, std::string_view tree) {
  ORVO_TRY(check_tree_id(tree));
  if (tree == kEmptyTree) return TreeListing{};
  ORVO_TRY(init_store_repo(store));
  const std::string out = ORVO_TRY(store_git(store, {"ls-tree", "-r", "-z", "--full-tree", tree}));
  TreeListing listing;
  for (const std::string& item : split_nul_list(out)) {
    const size_t tab = item.find('\t');
    if (tab == std::string::npos) continue;
    const auto w = words(std::string_view(item).substr(0, tab));
    if (w.size() < 3) continue;
    listing[item.substr(tab + 1)] = TreeEntry{std::string(w[0]), std::string(w[2])};
  }
  return listing;
}

Result<std::vector<std::string>> changed_paths(const GitStore& store, std::string_view from,
                                               std::string_view to) {
  ORVO_TRY(check_tree_id(from));
  ORVO_TRY(check_tree_id(to));
  if (from == to) return std::vector<std::string>{};
  ORVO_TRY(init_store_repo(store));
  std::vector<std::string> paths = split_nul_list(ORVO_TRY(
      store_git(store, {"diff-tree", "-r", "-z", "--name-only", "--no-renames", from, to})));
  if (paths.empty()) return paths;
  const PathSet left_out = ORVO_TRY(left_out_paths(store, paths));
  std::erase_if(paths, [&](const std::string& p) { return left_out.contains(p); });
  return paths;
}

Result<std::vector<std::string>> listing_changes(const GitStore& store, const TreeListing& from,
                                                 const TreeListing& to) {
  // Both listings hold the leaves of a tree (files, links, submodules): a
  // path differs when it is on one side only or its mode or object differs,
  // which is what git's comparison of the trees reports.
  std::vector<std::string> paths;
  auto i = from.begin();
  auto j = to.begin();
  while (i != from.end() || j != to.end()) {
    if (j == to.end() || (i != from.end() && i->first < j->first)) {
      paths.push_back((i++)->first);
    } else if (i == from.end() || j->first < i->first) {
      paths.push_back((j++)->first);
    } else {
      if (!(i->second == j->second)) paths.push_back(i->first);
      ++i;
      ++j;
    }
  }
  if (paths.empty()) return paths;
  const PathSet left_out = ORVO_TRY(left_out_paths(store, paths));
  std::erase_if(paths, [&](const std::string& p) { return left_out.contains(p); });
  return paths;
}

Result<std::vector<TreeDiffRow>> diff_rows(const GitStore& store, std::string_view from,
                                           std::string_view to,
                                           const std::vector<std::string>& paths) {
  ORVO_TRY(check_tree_id(from));
  ORVO_TRY(check_tree_id(to));
  if (paths.empty() || from == to) return std::vector<TreeDiffRow>{};
  ORVO_TRY(init_store_repo(store));
  std::set<std::string> requested;
  for (const auto& p : paths) {
    if (is_clean_rel_path(p)) requested.insert(p);
  }

  // One git run gives both the status and the counts of every changed path.
  // The user's repository is asked meanwhile which of the requested paths it
  // ignores: its answer for a path does not depend on the others asked with it.
  Result<std::string> out = std::string();
  Result<PathSet> left_out = PathSet{};
  run_together({[&] {
                  out = store_git(store, {"diff-tree", "-r", "-z", "--no-renames", "--raw",
                                          "--numstat", from, to});
                },
                [&] {
                  left_out = left_out_paths(store, {requested.begin(), requested.end()});
                }});
  const auto items = split_nul_list(ORVO_TRY(std::move(out)));

  // The raw items come first, each a ":"-led description whose last word is
  // the status, then the path. A path may itself begin with ':', so the
  // items are read in pairs until one that cannot start a description.
  std::map<std::string, std::string> status;
  size_t i = 0;
  for (; i + 1 < items.size() && items[i].starts_with(':'); i += 2) {
    const std::string& path = items[i + 1];
    if (!requested.contains(path)) continue;
    const size_t space = items[i].rfind(' ');
    const char mark =
        space == std::string::npos || space + 1 == items[i].size() ? '\0' : items[i][space + 1];
    status[path] = mark == 'D' ? "deleted" : mark == 'A' ? "added" : "modified";
  }

  // Then one item per path: added TAB deleted TAB path.
  std::map<std::string, std::tuple<uint64_t, uint64_t, bool>> counts;
  for (; i < items.size(); ++i) {
    const std::string& item = items[i];
    const size_t tab1 = item.find('\t');
    if (tab1 == std::string::npos) continue;
    const size_t tab2 = item.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    const std::string_view added = std::string_view(item).substr(0, tab1);
    const std::string_view deleted = std::string_view(item).substr(tab1 + 1, tab2 - tab1 - 1);
    counts[item.substr(tab2 + 1)] = {parse_count(added), parse_count(deleted),
                                     added == "-" && deleted == "-"};
  }

  if (status.empty()) return std::vector<TreeDiffRow>{};
  const PathSet not_shown = ORVO_TRY(std::move(left_out));
  std::vector<TreeDiffRow> rows;
  for (const auto& [path, s] : status) {
    if (not_shown.contains(path)) continue;
    TreeDiffRow row{path, s};
    if (auto it = counts.find(path); it != counts.end()) {
      std::tie(row.additions, row.deletions, row.binary) = it->second;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<std::string> tree_file_patch(const GitStore& store, std::string_view from,
                                    std::string_view to, std::string_view path) {
  ORVO_TRY(check_tree_id(from));
  ORVO_TRY(check_tree_id(to));
  const std::string p(path);
  const auto hidden = [&] { return fail("보일 수 없는 경로다: " + p); };
  if (!is_clean_rel_path(p) || remote::is_secret_path(p)) return hidden();
  const auto patch_run = [&] {
    return store_git(store, {"diff-tree", "-p", "-r", "--no-renames", "--no-color", "--no-ext-diff",
                             "--no-textconv", "-U3", from, to, "--", literal_pathspec(p)});
  };

  // In a store already set up, git makes the patch while the user's
  // repository is asked whether it ignores the path; the patch of a path it
  // ignores is dropped unread. A store still to be made is made only for a
  // path that may be shown.
  Result<PathSet> left_out = PathSet{};
  std::optional<Result<std::string>> patch;
  std::vector<std::function<void()>> jobs{[&] { left_out = left_out_paths(store, {p}); }};
  if (store_is_set_up(store)) jobs.emplace_back([&] { patch = patch_run(); });
  run_together(jobs);
  if (ORVO_TRY(std::move(left_out)).contains(p)) return hidden();
  if (!patch) {
    ORVO_TRY(init_store_repo(store));
    patch = patch_run();
  }
  return utf8::make_valid(ORVO_TRY(std::move(*patch)));
}

}  // namespace snapshot::git
