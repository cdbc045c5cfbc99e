#include "snapshot/git/read_tree.h"

#include <limits>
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

  const auto status_items = split_nul_list(ORVO_TRY(
      store_git(store, {"diff-tree", "-r", "-z", "--no-renames", "--name-status", from, to})));
  std::map<std::string, std::string> status;
  for (size_t i = 0; !requested.empty() && i + 1 < status_items.size(); i += 2) {
    const std::string& path = status_items[i + 1];
    if (!requested.contains(path)) continue;
    const char mark = status_items[i].empty() ? '\0' : status_items[i][0];
    status[path] = mark == 'D' ? "deleted" : mark == 'A' ? "added" : "modified";
  }

  const auto count_items = split_nul_list(
      ORVO_TRY(store_git(store, {"diff-tree", "-r", "-z", "--no-renames", "--numstat", from, to})));
  std::map<std::string, std::tuple<uint64_t, uint64_t, bool>> counts;
  for (const std::string& item : count_items) {
    const size_t tab1 = item.find('\t');
    if (tab1 == std::string::npos) continue;
    const size_t tab2 = item.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    const std::string_view added = std::string_view(item).substr(0, tab1);
    const std::string_view deleted = std::string_view(item).substr(tab1 + 1, tab2 - tab1 - 1);
    counts[item.substr(tab2 + 1)] = {parse_count(added), parse_count(deleted),
                                     added == "-" && deleted == "-"};
  }

  std::vector<std::string> recorded;
  for (const auto& [path, s] : status) recorded.push_back(path);
  const PathSet left_out = ORVO_TRY(left_out_paths(store, recorded));
  std::vector<TreeDiffRow> rows;
  for (const auto& [path, s] : status) {
    if (left_out.contains(path)) continue;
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
  bool shown = is_clean_rel_path(p) && !remote::is_secret_path(p);
  if (shown) shown = !ORVO_TRY(left_out_paths(store, {p})).contains(p);
  if (!shown) return fail("보일 수 없는 경로다: " + p);
  ORVO_TRY(init_store_repo(store));
  const std::string out = ORVO_TRY(
      store_git(store, {"diff-tree", "-p", "-r", "--no-renames", "--no-color", "--no-ext-diff",
                        "--no-textconv", "-U3", from, to, "--", literal_pathspec(p)}));
  return utf8::make_valid(out);
}

}  // namespace snapshot::git
