// The working-copy database as the probe reads it: which repository a folder
// of the working copy comes from, by the table of repositories and the base
// layer of the nodes table.
//
//   read_wc_db(admin + "/wc.db", parts, candidates)
//
// `parts` are the probed folder's path components below the working-copy
// root; candidate i is the first i of them joined with "/" and Hangul
// composed (candidate 0, the empty text, is the root). The deepest base
// node on that path gives the repository path; the parts below it are
// appended as they are. The row visitors are the steps of that reading.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "folders/svn/sqlite_reader.h"
#include "remote/texts/repo_address.h"

namespace orvo::svn {

// Schema rows of type "table": name to root page (the low 32 bits).
void collect_table_root(std::map<std::string, uint32_t>& roots, std::span<const SqlValue> row);

struct Repository {
  std::string root;
  std::string uuid;
  bool operator==(const Repository&) const = default;
};
void collect_repository(std::map<int64_t, Repository>& repositories, int64_t rowid,
                        std::span<const SqlValue> row);

struct BaseNode {
  size_t index = 0;  // the candidate it matched
  int64_t repository = 0;
  std::string repository_path;
  bool operator==(const BaseNode&) const = default;
};
// Keeps the base node (layer 0, present as "normal" or "incomplete") that
// matches the deepest candidate; the first one visited wins a tie.
void choose_base_node(std::optional<BaseNode>& chosen, std::span<const std::string> candidates,
                      std::span<const SqlValue> row);

// The folder's URL, root and UUID, not yet cleaned; none on any failure.
std::optional<remote::SvnInfo> read_wc_db(const std::string& path,
                                          std::span<const std::string> parts,
                                          std::span<const std::string> candidates);

}  // namespace orvo::svn
