#include "folders/svn/wc_db.h"

#include "folders/svn/join_url.h"
#include "remote/wire/runner_info.h"

namespace orvo::svn {

namespace {

const std::string* text_at(std::span<const SqlValue> row, size_t i) {
  return std::get_if<std::string>(&row[i]);
}
const int64_t* integer_at(std::span<const SqlValue> row, size_t i) {
  return std::get_if<int64_t>(&row[i]);
}

}  // namespace

void collect_table_root(std::map<std::string, uint32_t>& roots, std::span<const SqlValue> row) {
  if (row.size() < 4) return;
  const std::string* type = text_at(row, 0);
  const std::string* name = text_at(row, 1);
  const int64_t* root = integer_at(row, 3);
  if (!type || *type != "table" || !name || !root) return;
  roots[*name] = static_cast<uint32_t>(*root);
}

void collect_repository(std::map<int64_t, Repository>& repositories, int64_t rowid,
                        std::span<const SqlValue> row) {
  if (row.size() < 3) return;
  const std::string* root = text_at(row, 1);
  const std::string* uuid = text_at(row, 2);
  if (!root || !uuid) return;
  repositories[rowid] = {*root, *uuid};
}

void choose_base_node(std::optional<BaseNode>& chosen, std::span<const std::string> candidates,
                      std::span<const SqlValue> row) {
  // wc_id, local_relpath, op_depth, parent_relpath, repos_id, repos_path,
  // revision, presence
  if (row.size() < 8) return;
  const std::string* local_path = text_at(row, 1);
  const int64_t* depth = integer_at(row, 2);
  const int64_t* repository = integer_at(row, 4);
  const std::string* repository_path = text_at(row, 5);
  const std::string* presence = text_at(row, 7);
  if (!local_path || !depth || *depth != 0 || !repository || !repository_path || !presence) return;
  if (*presence != "normal" && *presence != "incomplete") return;
  const std::optional<size_t> index = remote::wire::position_of_name(candidates, *local_path);
  if (!index || (chosen && *index <= chosen->index)) return;
  chosen = BaseNode{*index, *repository, *repository_path};
}

std::optional<remote::SvnInfo> read_wc_db(const std::string& path,
                                          std::span<const std::string> parts,
                                          std::span<const std::string> candidates) {
  std::optional<SqliteReader> db = SqliteReader::open(path);
  if (!db) return std::nullopt;

  std::map<std::string, uint32_t> roots;
  if (!walk_table(*db, 1, [&](int64_t, auto row) { collect_table_root(roots, row); }) ||
      roots.empty())
    return std::nullopt;

  const auto repository_table = roots.find("REPOSITORY");
  if (repository_table == roots.end()) return std::nullopt;
  std::map<int64_t, Repository> repositories;
  if (!walk_table(*db, repository_table->second,
                  [&](int64_t id, auto row) { collect_repository(repositories, id, row); }))
    return std::nullopt;

  const auto nodes_table = roots.find("NODES");
  if (nodes_table == roots.end()) return std::nullopt;
  std::optional<BaseNode> base;
  if (!walk_table(*db, nodes_table->second,
                  [&](int64_t, auto row) { choose_base_node(base, candidates, row); }) ||
      !base)
    return std::nullopt;

  const auto repository = repositories.find(base->repository);
  if (repository == repositories.end()) return std::nullopt;
  std::string repository_path = base->repository_path;
  for (size_t i = base->index; i < parts.size(); ++i) {
    if (!repository_path.empty()) repository_path += '/';
    repository_path += parts[i];
  }
  return remote::SvnInfo{join_url(repository->second.root, repository_path),
                         repository->second.root, repository->second.uuid};
}

}  // namespace orvo::svn
