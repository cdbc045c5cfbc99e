/*
 * Derives a private git folder from the top of the user's repository, and builds it on first use.
 * open_git_store only computes the handle; init_store_repo creates the store in a temporary
 * sibling folder and renames it into place. On the way, conversions are turned off first, because
 * that answer decides whether the user's index may be taken over, and a seeded index is then
 * cleaned. Two files carry the state: HEAD says that the store exists, and the raw marker that its
 * attributes are written.
 */
#include "snapshot/git/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "base/fd.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "remote/texts/secret_names.h"
#include "snapshot/disk.h"

namespace snapshot::git {

namespace fs = std::filesystem;

namespace {

// Written once the store's attributes turn content conversions off.
constexpr std::string_view kRawMarker = "orvo-raw";

// realpath needs an existing path, so a missing folder gives none. Links are resolved, which the
// textual comparison in below depends on.
std::optional<std::string> canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

std::string join(const std::string& a, std::string_view b) {
  if (!a.empty() && a.back() == '/') return a + std::string(b);
  return a + "/" + std::string(b);
}

// The part of `path` below `top` by whole components: "" for the top itself,
// none when the path lies elsewhere.
std::optional<std::string> below(const std::string& path, const std::string& top) {
  if (path == top) return std::string();
  // The added slash keeps "/r" from claiming "/rx/a". The root already ends in one, and "//" would
  // match nothing.
  const std::string head = top == "/" ? top : top + "/";
  if (!path.starts_with(head)) return std::nullopt;
  return path.substr(head.size());
}

// A hard link costs no copying. Git writes a new index beside the old one and renames it, so later
// updates in the store do not reach the user's file. A failed copy is ignored: the store then
// starts without an index.
void link_or_copy(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return;
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// A split index refers to a sharedindex file in its own git folder, which would be missing beside
// a copy.
bool has_shared_index(const std::string& git_dir) {
  auto names = disk::list_names(git_dir);
  if (!names) return false;
  for (const auto& n : *names) {
    if (n.starts_with("sharedindex.")) return true;
  }
  return false;
}

// Does the user's repository convert content on its way in or out?
bool repository_converts(const std::string& top) {
  if (auto v = git_query(top, {"config", "--get", "core.autocrlf"})) {
    // Git takes the value in any letter case, so "TRUE" must count too.
    const std::string lower = utf8::ascii_lower(*v);
    if (lower == "true" || lower == "input") return true;
  }
  if (git_query(top, {"config", "--get", "core.attributesfile"})) return true;
  if (entry_exists(join(top, ".gitattributes"))) return true;
  if (auto dir = git_query(top, {"rev-parse", "--absolute-git-dir"})) {
    if (entry_exists(join(join(*dir, "info"), "attributes"))) return true;
  }
  // git_query gives no answer for empty output, so a value means at least one tracked attributes
  // file. The star also matches slashes and so finds nested ones.
  return git_query(top, {"ls-files", "--", "*.gitattributes"}).has_value();
}

// Steps 4 to 10 of making a store in its temporary folder, then the rename.
Result<void> build_store(const GitStore& store, const std::string& tmp) {
  GitCommand init = scrub_env();
  init.arg({"--git-dir", tmp, "init", "-q"});
  ORVO_TRY(run_git(init, std::nullopt, {0}));
  static constexpr std::pair<std::string_view, std::string_view> kConfig[] = {
      {"core.bare", "false"},
      {"core.autocrlf", "false"},
      {"core.longpaths", "true"},
      {"core.symlinks", "true"},
      {"core.fsmonitor", "false"},
      {"core.untrackedCache", "true"},
      {"core.splitIndex", "false"},
      {"feature.manyFiles", "true"},
      {"index.version", "4"},
      {"index.threads", "true"},
      {"gc.auto", "0"},
  };
  for (const auto& [key, value] : kConfig) {
    GitCommand set = scrub_env();
    set.arg({"--git-dir", tmp, "config", key, value});
    ORVO_TRY(run_git(set, std::nullopt, {0}));
  }
  // The temporary folder has no marker yet, so false here really means that the user's repository
  // showed no conversions.
  const bool converts = ORVO_TRY(ensure_raw_attributes(tmp, store.top));

  std::optional<std::string> common, own;
  if (store.top) {
    // In a linked worktree the two folders differ: objects lie in the common one, the index in the
    // worktree's own. The path must be absolute because git would resolve a relative alternate
    // against the store's objects folder.
    common = git_query(*store.top, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
    own = git_query(*store.top, {"rev-parse", "--absolute-git-dir"});
  }
  if (common) {
    const std::string info = join(join(tmp, "objects"), "info");
    ORVO_TRY(orvo::os::make_folders(info));
    ORVO_TRY(write_file(join(info, "alternates"), join(*common, "objects") + "\n"));
  }
  // Under conversions the user's index names blobs of converted content, which would not match the
  // raw bytes the store records.
  if (own && !converts && !has_shared_index(*own) && entry_exists(join(*own, "index"))) {
    const std::string index = join(tmp, "index");
    link_or_copy(join(*own, "index"), index);
    // An index that could not be cleaned may still list secret paths, so it is dropped and the
    // store begins with an empty one.
    if (!clean_seeded_index(store.work_tree, tmp)) unlink(index.c_str());
  }
  // The store appears complete or not at all. Rename fails on a folder that is not empty, which is
  // how the loser of a race learns that another store is in place.
  if (rename(tmp.c_str(), store.git_dir.c_str()) != 0) {
    return fail("스냅숏 저장소를 자리에 두지 못했다");
  }
  return {};
}

}  // namespace

bool entry_exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

Result<void> write_file(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(disk::os_error(path, errno));
  const int err = fdio::write_all(fd, bytes);
  // close runs even after a failed write, to release the descriptor, but the earlier write error
  // is the one reported.
  if (close(fd) != 0 && err == 0) return fail(disk::os_error(path, errno));
  if (err != 0) return fail(disk::os_error(path, err));
  return {};
}

std::string path_key(std::string_view path) {
  // The key names the store folder, so another digest or length would leave existing stores
  // unfound.
  return orvo::util::sha256_hex(utf8::make_valid(path)).substr(0, 20);
}

// For "/r/a/./b/" in a repository at "/r", the prefix is "a/b" and the folder name comes from the
// key of "/r". Folders of one repository thus share a store and differ only in prefix.
std::optional<GitStore> open_git_store(const std::string& store_base, const std::string& folder) {
  const auto dir = canonical(folder);
  if (!dir) return std::nullopt;
  const auto answer = git_query(*dir, {"rev-parse", "--show-toplevel"});
  if (!answer) return std::nullopt;
  const auto top = canonical(*answer);
  if (!top) return std::nullopt;
  const auto rest = below(*dir, *top);
  if (!rest) return std::nullopt;
  std::string prefix = utf8::make_valid(*rest);
  std::replace(prefix.begin(), prefix.end(), '\\', '/');
  if (prefix.empty()) prefix = ".";
  return GitStore{join(store_base, path_key(*top)), *top, prefix, *top};
}

bool folder_ignored(const GitStore& store) {
  if (!store.top || store.prefix.empty() || store.prefix == ".") return false;
  GitCommand cmd = scrub_env();
  cmd.arg({"-C", *store.top, "check-ignore", "-q", "--", store.prefix});
  // check-ignore exits with 0 for an ignored path and 1 for others. Since only 0 is accepted, an
  // error also reads as not ignored.
  return run_git(cmd, std::nullopt, {0}).has_value();
}

GitStore store_for_record(const std::string& git_dir, const std::string& work_tree,
                          const std::string& prefix) {
  std::optional<std::string> top;
  // In a linked worktree ".git" is a file, and the entry test accepts that as well as a folder.
  if (entry_exists(join(work_tree, ".git"))) top = work_tree;
  return GitStore{git_dir, work_tree, prefix, top};
}

GitStore new_git_store(const std::string& git_dir, const std::string& work_tree) {
  return GitStore{git_dir, work_tree, ".", std::nullopt};
}

Result<void> init_store_repo(const GitStore& store) {
  if (entry_exists(join(store.git_dir, "HEAD"))) {
    ORVO_TRY(ensure_raw_attributes(store.git_dir, store.top));
    return {};
  }
  const fs::path parent = fs::path(store.git_dir).parent_path();
  // The root is its own parent and a bare relative name has an empty one; neither leaves room for
  // a sibling folder.
  if (parent.empty() || parent == fs::path(store.git_dir)) {
    return fail("스냅숏 폴더 자리가 없다");
  }
  ORVO_TRY(orvo::os::make_folders(parent.string()));
  // A sibling stays on the same file system, as rename requires. Process id and counter separate
  // processes and threads: "/s/k" may become "/s/k.init-812-5".
  const std::string tmp =
      join(parent.string(), fs::path(store.git_dir).filename().string() + ".init-" +
                                std::to_string(getpid()) + "-" + std::to_string(next_temp_name()));
  Result<void> built = orvo::os::make_folders(tmp);
  if (built) built = build_store(store, tmp);
  if (built) return {};
  std::error_code ec;
  // The cleanup error is discarded so that the build's own error can be returned.
  fs::remove_all(tmp, ec);
  // Another thread or process may have put its store in place first.
  if (entry_exists(join(store.git_dir, "HEAD"))) return {};
  return built;
}

bool store_is_set_up(const GitStore& store) {
  return entry_exists(join(store.git_dir, "HEAD")) && entry_exists(join(store.git_dir, kRawMarker));
}

Result<bool> ensure_raw_attributes(const std::string& git_dir,
                                   const std::optional<std::string>& top) {
  // False also means "already set up", so callers cannot read it as proof that the user's
  // repository converts nothing.
  if (entry_exists(join(git_dir, kRawMarker))) return false;
  const std::string info = join(git_dir, "info");
  ORVO_TRY(orvo::os::make_folders(info));
  ORVO_TRY(write_file(join(info, "attributes"), kRawAttributes));
  const bool converts = top && repository_converts(*top);
  if (converts) unlink(join(git_dir, "index").c_str());
  // The marker comes last: if an earlier step fails, the next call repeats the work.
  ORVO_TRY(write_file(join(git_dir, kRawMarker), ""));
  return converts;
}

// Sorts one listing of the index into three path lists, then runs update-index once for each list
// that has entries. A failure may leave the index partly cleaned, which is why build_store deletes
// it then.
Result<void> clean_seeded_index(const std::string& work_tree, const std::string& git_dir) {
  // Each run needs a fresh command, since arg adds to the arguments already there.
  auto command = [&] {
    GitCommand cmd = scrub_env();
    cmd.arg({"--git-dir", git_dir, "--work-tree", work_tree});
    cmd.cwd = work_tree;
    return cmd;
  };
  GitCommand list = command();
  // "-v" tags each entry: a lower-case tag is assume-unchanged, "S" or "s"
  // skip-worktree.
  list.arg({"ls-files", "-v", "-z"});
  const std::string out = ORVO_TRY(run_git(list, std::nullopt, {0}));
  std::string secrets, assumed, skipped;
  for (const std::string& entry : split_nul_list(out)) {
    // An entry looks like "H a.txt": tag, space, path. Anything shorter than three bytes has no
    // path.
    if (entry.size() < 3 || entry[1] != ' ') continue;
    const char tag = entry[0];
    const std::string_view path = std::string_view(entry).substr(2);
    const auto add = [&](std::string& list) {
      list += path;
      list += '\0';
    };
    // Secrets skip the flag lists because their entries are removed first, and update-index would
    // then find nothing to change.
    if (remote::is_secret_path(path)) {
      add(secrets);
      continue;
    }
    // The two tests overlap on purpose: "s" carries both flags and goes into both lists.
    if (tag >= 'a' && tag <= 'z') add(assumed);
    if (tag == 'S' || tag == 's') add(skipped);
  }
  if (!secrets.empty()) {
    GitCommand remove = command();
    // --force-remove drops the entry even though the file is still in the work tree.
    remove.arg({"update-index", "--force-remove", "-z", "--stdin"});
    ORVO_TRY(run_git(remove, secrets, {0}));
  }
  // With either flag git would take the entry for the file and record the
  // committed version over a local edit. update-index applies one flag
  // option per run.
  for (const auto& [flag, list] :
       {std::pair{"--no-assume-unchanged", &assumed}, std::pair{"--no-skip-worktree", &skipped}}) {
    if (list->empty()) continue;
    GitCommand clear = command();
    clear.arg({"update-index", flag, "-z", "--stdin"});
    ORVO_TRY(run_git(clear, *list, {0}));
  }
  return {};
}

}  // namespace snapshot::git
