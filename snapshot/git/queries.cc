/*
 * Asks git short questions about the private store and applies the path rules that decide what may
 * be touched or shown. Store functions build a command with store_cmd, run it through run_git and
 * cut its output with the readers from run.h, returning early when a step fails. Hashing sets the
 * store up first, while listing and repacking leave that to the caller. left_out_paths differs in
 * asking the user's own repository, since its ignore rules count there.
 */
#include "snapshot/git/queries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "remote/texts/secret_names.h"
#include "snapshot/git/store.h"

namespace snapshot::git {

Result<std::string> hash_blob(const GitStore& store, std::string_view content) {
  ORVO_TRY(init_store_repo(store));
  GitCommand cmd = store_cmd(store);
  // --no-filters hashes the bytes as they stand, so line-ending conversion or clean filters cannot
  // change the id.
  cmd.arg({"hash-object", "--no-filters", "--stdin"});
  return trimmed_value(ORVO_TRY(run_git(cmd, std::string(content), {0})));
}

Result<std::vector<std::string>> hash_paths(const GitStore& store,
                                            const std::vector<std::string>& paths) {
  if (paths.empty()) return std::vector<std::string>{};
  ORVO_TRY(init_store_repo(store));
  std::string input;
  for (const auto& p : paths) input += p + '\n';
  GitCommand cmd = store_cmd(store);
  cmd.arg({"hash-object", "--no-filters", "--stdin-paths"});
  // git prints one id per input line in the same order, so result i belongs to paths[i].
  return line_list(ORVO_TRY(run_git(cmd, input, {0})));
}

GitCommand ignored_listing(const GitStore& store, const std::optional<std::string>& index) {
  GitCommand cmd = store_cmd(store, index);
  // --directory reports a wholly ignored folder as one entry ending in '/', instead of each file
  // in it.
  cmd.arg({"ls-files", "--others", "--ignored", "--exclude-standard", "--directory", "-z", "--",
           literal_pathspec(store.prefix)});
  return cmd;
}

Result<std::vector<std::string>> list_ignored(const GitStore& store) {
  return split_nul_list(ORVO_TRY(run_git(ignored_listing(store), std::nullopt, {0})));
}

Result<PathSet> indexed_paths(const GitStore& store) {
  GitCommand cmd = store_cmd(store);
  cmd.arg({"ls-files", "-z", "--", literal_pathspec(store.prefix)});
  const auto list = split_nul_list(ORVO_TRY(run_git(cmd, std::nullopt, {0})));
  return PathSet(list.begin(), list.end());
}

PathSet paths_under(const std::vector<std::string>& listing, std::string_view prefix) {
  PathSet out;
  for (const std::string& p : listing) {
    // The '/' test keeps siblings out: prefix "src" keeps "src/a.c" but not "srcs/a.c", where p[3]
    // is 's'.
    if (prefix == "." || p == prefix ||
        (p.size() > prefix.size() && p.starts_with(prefix) && p[prefix.size()] == '/')) {
      out.insert(p);
    }
  }
  return out;
}

Result<PathSet> left_out_paths(const GitStore& store, const std::vector<std::string>& paths) {
  PathSet out;
  // Secret names are judged without git, so they are left out even when the user has no
  // repository.
  for (const auto& p : paths) {
    if (remote::is_secret_path(p)) out.insert(p);
  }
  if (!store.top || !entry_exists(*store.top + "/.git")) return out;
  std::string input;
  for (const auto& p : paths) {
    if (!out.contains(p)) input += p + '\0';
  }
  if (input.empty()) return out;
  GitCommand cmd = scrub_env();
  // --no-index applies the ignore rules to tracked paths too; without it git would not report a
  // tracked path that matches one.
  cmd.arg({"-C", *store.top, "check-ignore", "--no-index", "--stdin", "-z"});
  // check-ignore exits with 1 when no path is ignored, which is an answer and not a failure.
  for (auto& p : split_nul_list(ORVO_TRY(run_git(cmd, input, {0, 1})))) out.insert(std::move(p));
  return out;
}

Result<void> repack_store(const GitStore& store, const std::optional<std::string>& prune_expiry) {
  GitCommand repack = store_cmd(store);
  // -A turns unreachable packed objects loose instead of dropping them, so the prune below can
  // judge them by age. windowMemory counts per thread: two threads at 64 MiB use up to about 128
  // MiB.
  repack.arg({"-c", "pack.threads=2", "-c", "pack.windowMemory=64m", "repack", "-A", "-d", "-q"});
  ORVO_TRY(run_git(repack, std::nullopt, {0}));
  if (prune_expiry) {
    GitCommand prune = store_cmd(store);
    prune.arg({"prune", "--expire=" + *prune_expiry});
    ORVO_TRY(run_git(prune, std::nullopt, {0}));
  }
  return {};
}

bool try_take_lock(const std::string& path) {
  // O_EXCL lets one caller create the file. Its existence is the lock, so the descriptor can be
  // closed at once.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const auto now = std::chrono::system_clock::now();
  if (written > now) return false;
  // Clearing a stale file does not take the lock: this call still returns false, and a later one
  // may create the file.
  if (now - written > kStaleLockAge) unlink(path.c_str());
  return false;
}

uint64_t day_number(std::chrono::system_clock::time_point now) {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // A clock before 1970 gives 0, as the cast would turn a negative count into a huge one. 172799
  // seconds is day 1, 172800 is day 2.
  return secs < 0 ? 0 : static_cast<uint64_t>(secs) / 86400;
}

uint64_t today_day_number() {
  return day_number(std::chrono::system_clock::now());
}

bool is_clean_rel_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
    return false;
  }
  // Refuses drive prefixes such as "C:", and with them any path whose second character is a colon.
  if (path.size() > 1 && path[1] == ':') return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // An empty part comes from a doubled or trailing slash: for "a/" the second round starts at 2,
    // the end, and fails here.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// For "a/b/c" this checks root/a and root/a/b; the last component is not looked at. lstat does not
// follow links, so a link to a folder fails as well.
bool parents_are_plain_dirs(const std::string& root, std::string_view rel) {
  for (size_t slash = rel.find('/'); slash != std::string_view::npos;
       slash = rel.find('/', slash + 1)) {
    const std::string path = root + "/" + std::string(rel.substr(0, slash));
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      // A parent that does not exist yet is acceptable; other errors count as a refusal.
      if (errno == ENOENT) continue;
      return false;
    }
    if (!S_ISDIR(st.st_mode)) return false;  // a file or a link
  }
  return true;
}

std::mutex& store_index_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace snapshot::git
