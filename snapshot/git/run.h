// Running the user's git program for the private snapshot store.
//   GitStore                  the handle of one store (git folder, work tree, prefix, top)
//   scrub_env()               the base command: "git" with a cleaned environment
//   store_cmd(store, index)   the base command bound to a store (and an index file)
//   git_query(dir, args)      a trimmed one-value answer from inside the user's repository
//   run_git(cmd, input, ok)   runs git; its standard output, or "git 실패: <first error line>"
//   run_together(jobs), run_git_together(cmds)   independent work at the same time
//   literal_pathspec(path)    ":(literal)path"
//   split_nul_list / line_list / second_words / trimmed_value   readers of git's output
//   check_tree_id, kEmptyTree, temp_name_counter   shared by the store modules
// git is started through the program runner (os/program.h), found on PATH like
// every program. Every run is limited to kGitTimeout; a git still running then
// is killed with its group and the run fails, so a hanging git cannot hold a
// snapshot lock forever.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace snapshot::git {

struct GitStore {
  std::string git_dir;    // the store's own git folder
  std::string work_tree;  // the folder store commands run against
  std::string prefix;     // the work folder inside the work tree, '/'-separated; "." for the top
  std::optional<std::string> top;  // the user's repository top, for queries inside it

  friend bool operator==(const GitStore&, const GitStore&) = default;
};

// One git run: arguments after the program name, environment changes, and
// an optional working folder. Standard input is the null device unless the
// run is given input.
struct GitCommand {
  std::string program = "git";
  std::vector<std::string> args;
  std::vector<std::string> env_remove;                       // names, any letter case
  std::vector<std::pair<std::string, std::string>> env_set;  // applied after the removals
  std::optional<std::string> cwd;

  GitCommand& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  GitCommand& arg(std::initializer_list<std::string_view> list) {
    for (std::string_view a : list) args.emplace_back(a);
    return *this;
  }
};

inline constexpr std::chrono::seconds kGitTimeout{120};

// git's id of the empty tree: a snapshot of nothing.
inline constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// The unique part of the store's temporary names; process-wide, from 0.
uint64_t next_temp_name();

// A tree id given to the store: 40 to 64 hexadecimal digits of either case.
// Otherwise "tree 값이 이상하다".
Result<void> check_tree_id(std::string_view id);
bool is_hex_text(std::string_view text);

GitCommand scrub_env();
GitCommand store_cmd(const GitStore& store, const std::optional<std::string>& index = {});

// The environment a command's child gets, as "NAME=value" entries.
std::vector<std::string> child_environment(const GitCommand& cmd, char** base);

// Runs git. `accepted` holds one or two exit codes. The timeout is for tests;
// callers use the default.
Result<std::string> run_git(const GitCommand& cmd, const std::optional<std::string>& input,
                            std::initializer_list<int> accepted,
                            std::chrono::milliseconds timeout = kGitTimeout);

// Runs jobs that do not depend on each other at the same time and returns
// when all have ended. When no thread can be started, the rest run one after
// another on the calling thread.
void run_together(const std::vector<std::function<void()>>& jobs);

// Commands run together, without input and accepting exit code 0; their
// results in the order given.
std::vector<Result<std::string>> run_git_together(const std::vector<GitCommand>& cmds);

std::optional<std::string> git_query(const std::string& dir,
                                     std::initializer_list<std::string_view> args);

std::string literal_pathspec(std::string_view path);

std::string trimmed_value(std::string_view out);
std::vector<std::string> split_nul_list(std::string_view out);
std::vector<std::string> line_list(std::string_view out);
std::vector<std::string> second_words(std::string_view out);

}  // namespace snapshot::git
