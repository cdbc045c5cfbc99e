/*
 * Puts paths of a work folder back to a recorded state, through two entry points that share one
 * git checkout function. restore_from_trees checks its whole input, takes the store index lock,
 * groups the paths by tree, then deletes or checks out group by group. restore_paths runs its step
 * list through phases, deletions first, so that a file standing where a folder is needed is gone
 * before contents are written. Its helpers return no errors: they put a reason into a shared
 * `failed` map keyed by the requested name, and a closing comparison with the targets catches what
 * they did not note.
 */
#include "snapshot/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "base/fd.h"
#include "os/folders.h"
#include "remote/texts/secret_names.h"
#include "snapshot/disk.h"
#include "snapshot/git/queries.h"
#include "snapshot/git/store.h"
#include "snapshot/marks/store.h"

namespace snapshot::git {

// Takes no lock in its own body: restore_from_trees holds store_index_lock() around it, and
// restore_paths relies on the lock its caller holds.
Result<void> checkout_paths(const GitStore& store, std::string_view tree,
                            const std::vector<std::string>& paths) {
  ORVO_TRY(check_tree_id(tree));
  if (paths.empty()) return {};
  ORVO_TRY(init_store_repo(store));
  const std::string store_index = store.git_dir + "/index";
  const std::string index = store.git_dir + "/index.orvo-" + std::to_string(getpid()) + "-" +
                            std::to_string(next_temp_name());
  // link() and copy_file() both refuse an existing name, so a leftover from an earlier process
  // with the same pid has to go first.
  unlink(index.c_str());
  struct stat st {};
  // Git replaces an index by renaming a new file over the name it was given, so a hard link is
  // enough: the private name gets the new file and the store's index keeps its bytes. Where
  // linking fails a real copy is made; with no store index yet, git starts without one.
  if (stat(store_index.c_str(), &st) == 0 && link(store_index.c_str(), index.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(store_index, index, ec);
    if (ec) return fail(disk::os_error(index, ec.value()));
  }
  std::string input;
  for (const std::string& p : paths) {
    input += literal_pathspec(p);
    input += '\0';
  }
  GitCommand cmd = store_cmd(store, index);
  cmd.arg({"checkout", tree, "--pathspec-from-file=-", "--pathspec-file-nul"});
  Result<std::string> ran = run_git(cmd, input, {0});
  // Removed before the result is looked at, so a failed checkout leaves no private index behind
  // either.
  unlink(index.c_str());
  if (!ran) return fail(std::move(ran).error());
  return {};
}

namespace {

// Deletes what stands at the place: an empty folder, or anything that is not
// a folder. False when something stays.
bool delete_place(const std::string& place) {
  // lstat makes a symbolic link count as itself, so the link goes and its target stays. A place
  // that is already missing counts as deleted.
  struct stat st {};
  if (lstat(place.c_str(), &st) != 0) return errno == ENOENT;
  return (S_ISDIR(st.st_mode) ? rmdir(place.c_str()) : unlink(place.c_str())) == 0;
}

// The paths of the group that the tree holds.
Result<PathSet> present_in(const GitStore& store, const std::string& tree,
                           const std::vector<std::string>& paths) {
  PathSet present;
  if (tree == kEmptyTree) return present;
  GitCommand cmd = store_cmd(store);
  cmd.arg({"ls-tree", "-z", tree, "--"});
  for (const std::string& p : paths) cmd.arg(literal_pathspec(p));
  for (const std::string& line : split_nul_list(ORVO_TRY(run_git(cmd, std::nullopt, {0})))) {
    // A line reads "<mode> <type> <id>", a tab, then the path. Cutting at the first tab keeps tabs
    // inside the path: "100644 blob <id>\ta.txt" gives "a.txt".
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) present.insert(line.substr(tab + 1));
  }
  return present;
}

}  // namespace

Result<void> restore_from_trees(const GitStore& store,
                                const std::vector<std::pair<std::string, std::string>>& items) {
  // The whole list is checked before the first write, so one bad item refuses the call with the
  // work tree untouched.
  for (const auto& [path, tree] : items) {
    if (!is_clean_rel_path(path) || remote::is_secret_path(path)) {
      return fail("되돌릴 수 없는 경로다: " + path);
    }
    ORVO_TRY(check_tree_id(tree));
  }
  std::lock_guard hold(store_index_lock());
  ORVO_TRY(init_store_repo(store));
  std::error_code ec;
  std::filesystem::create_directories(store.work_tree, ec);
  if (ec) return fail(disk::os_error(store.work_tree, ec.value()));

  std::map<std::string, std::vector<std::string>> groups;  // tree -> paths, trees ascending
  for (const auto& [path, tree] : items) groups[tree].push_back(path);
  std::string unrestored;
  const auto give_up = [&](const std::string& path) {
    if (!unrestored.empty()) unrestored += ", ";
    unrestored += path;
  };
  // A git error ends the loop at once and leaves the changes of earlier groups in place. A path
  // that cannot be brought back is just noted, and the rest go on.
  for (const auto& [tree, paths] : groups) {
    const PathSet present = ORVO_TRY(present_in(store, tree, paths));
    std::vector<std::string> wanted;
    for (const std::string& path : paths) {
      // This test comes before both the delete and the checkout, since either could act outside
      // the work tree through a linked parent.
      if (!parents_are_plain_dirs(store.work_tree, path)) {
        give_up(path);
      } else if (present.contains(path)) {
        wanted.push_back(path);
      } else if (!delete_place(store.work_tree + "/" + path)) {
        give_up(path);
      }
    }
    ORVO_TRY(checkout_paths(store, tree, wanted));
  }
  if (!unrestored.empty()) return fail("되돌리지 못한 파일: " + unrestored);
  return {};
}

}  // namespace snapshot::git

namespace snapshot::local {

namespace {

using Kind = PathState::Kind;
using Failed = std::map<std::string, std::string>;

constexpr std::string_view kLink = "link";
constexpr std::string_view kLocked = "locked";
constexpr std::string_view kFailed = "failed";

std::atomic<uint64_t> undo_temp_counter{0};

// Access refused is the nearest this system has to a file held by another
// program; there are no sharing or lock violations to tell apart.
std::string_view reason_of(int err) {
  return err == EACCES || err == EPERM ? kLocked : kFailed;
}

std::string place_of(const RestoreStep& s) {
  return orvo::os::join_path(s.snapshot->worktree, s.path);
}

// Counts slashes: "a.txt" is 0 and "a/b/c" is 2.
size_t depth(std::string_view path) {
  return static_cast<size_t>(std::ranges::count(path, '/'));
}

// A plain folder: a folder that is not a symbolic link (lstat never follows).
bool is_plain_folder(const struct stat& st) {
  return S_ISDIR(st.st_mode);
}

// Null when the record has no such path or holds a link or folder there. The pointer leads into
// the record's own map, so it lasts no longer than that entry.
const marks::Entry* file_entry(const Snapshot& snap, const std::string& path) {
  auto it = snap.root->entries.find(path);
  if (it == snap.root->entries.end() || it->second.kind != marks::EntryKind::File) return nullptr;
  return &it->second;
}

// Removes the folders above `path` that the snapshot did not have, deepest
// first, while they are empty.
void tidy_parents(const RestoreStep& s) {
  // For "a/b/c.txt" this tries "a/b", then "a", and stops at the first folder the snapshot knew or
  // that rmdir refuses as not empty. The work folder itself is out of reach, because the loop ends
  // when no slash is left.
  std::string_view p = s.path;
  for (size_t slash = p.rfind('/'); slash != std::string_view::npos && slash > 0;
       slash = p.rfind('/')) {
    p = p.substr(0, slash);
    Result<PathState> state = stored_state(*s.snapshot, p, true);
    if (!state || state->kind != Kind::Absent) return;
    if (rmdir(orvo::os::join_path(s.snapshot->worktree, p).c_str()) != 0) return;
  }
}

void delete_step(const RestoreStep& s, Failed& failed) {
  if (!git::parents_are_plain_dirs(s.snapshot->worktree, s.path)) {
    failed[s.file] = kLink;
    return;
  }
  const std::string place = place_of(s);
  struct stat st {};
  if (lstat(place.c_str(), &st) == 0) {
    int rc = 0;
    if (is_plain_folder(st)) {
      rc = rmdir(place.c_str());
    } else {
      clear_read_only(place);
      rc = unlink(place.c_str());
    }
    if (rc != 0) {
      // A folder item that cannot be removed, for example because it still holds files, is left
      // without a report. For other steps errno must be read here, before another call changes it.
      if (!s.folder_item) failed[s.file] = reason_of(errno);
      return;
    }
  }
  tidy_parents(s);
}

// Copies a blob to a new file created exclusively; the file is written now,
// so it carries the current time.
int copy_blob(const std::string& blob, const std::string& dest, mode_t mode) {
  const int in = open(blob.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // O_EXCL refuses an existing name, links included. The file stays private at 0600 while it
  // fills, and fchmod then sets the final bits regardless of the umask, so even a read-only file
  // can be written first.
  const int out = open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int err = errno;
    close(in);
    return err;
  }
  int err = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    if ((err = fdio::write_all(out, std::string_view(buf, static_cast<size_t>(n)))) != 0) break;
  }
  if (err == 0 && fchmod(out, mode) != 0) err = errno;
  if (close(out) != 0 && err == 0) err = errno;
  close(in);
  return err;
}

// The permission bits of a restored archive file: those the record saw. A
// record that kept only whether the file was writable gives read-only or
// not, executable where the file it replaces is.
mode_t archive_mode(const Snapshot& snap, const std::string& path, const std::string& place) {
  // Must run before the rename, because the old file at `place` may lend its execute bits. A
  // writable-or-not record over a 0755 file gives 0644 | 0111 = 0755. A path without a file entry
  // is treated as writable.
  const marks::Entry* e = file_entry(snap, path);
  const uint32_t m = e != nullptr ? e->mode : marks::kModeWritable;
  if (m != marks::kModeWritable && m != marks::kModeReadOnly && (m & 0777) != 0) return m & 0777;
  mode_t mode = (m & 0200) != 0 ? 0644 : 0444;
  mode_t exec = m & 0111;
  struct stat st {};
  if (lstat(place.c_str(), &st) == 0 && S_ISREG(st.st_mode)) exec |= st.st_mode & 0111;
  return mode | exec;
}

void restore_from_archive(const RestoreStep& s, Failed& failed) {
  const std::string place = place_of(s);
  const std::string parent = place.substr(0, place.rfind('/'));
  // The temporary name sits in the target's own folder so that rename stays on one file system and
  // swaps in one step; until then the old content remains. The pid and counter keep concurrent
  // names apart.
  const std::string temp = parent + "/.orvo-undo-" + std::to_string(getpid()) + "-" +
                           std::to_string(undo_temp_counter.fetch_add(1));
  int err = 0;
  if (s.target.kind == Kind::File) {
    if (!s.snapshot->archive) {
      failed[s.file] = kFailed;
      return;
    }
    err = copy_blob(marks::blob_path(*s.snapshot->archive, s.target.value), temp,
                    archive_mode(*s.snapshot, s.path, place));
  } else if (symlink(s.target.value.c_str(), temp.c_str()) != 0) {
    err = errno;
  }
  if (err == 0) {
    clear_read_only(place);
    if (rename(temp.c_str(), place.c_str()) != 0) err = errno;
  }
  if (err != 0) {
    clear_read_only(temp);
    unlink(temp.c_str());
    failed[s.file] = reason_of(err);
  }
}

// Git trees keep the execute bit but not write permission, so that is carried here and applied
// after the checkout. `step` points into the caller's list, which must outlive the groups.
struct GitMember {
  const RestoreStep* step;
  bool apply_mode;
  uint32_t mode;
};
using GroupKey = std::pair<std::string, std::string>;  // git folder, tree id

void queue_git_step(const RestoreStep& s, std::map<GroupKey, std::vector<GitMember>>& groups) {
  GitMember member{&s, false, marks::kModeWritable};
  if (const marks::Entry* e = file_entry(*s.snapshot, s.path)) {
    member = {&s, true, e->mode};
  } else {
    // Without a recorded mode, a file that is read-only now is to stay so. This has to be read
    // before the checkout replaces the file.
    struct stat st {};
    if (lstat(place_of(s).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0200) == 0) {
      member = {&s, true, marks::kModeReadOnly};
    }
  }
  groups[{s.snapshot->git->git_dir, *s.snapshot->tree}].push_back(member);
}

void write_contents(const RestoreStep& s, Failed& failed,
                    std::map<GroupKey, std::vector<GitMember>>& groups) {
  Result<bool> parents = prepare_parents(s.snapshot->worktree, s.path);
  if (!parents || !*parents) {
    // The error values carry no system code: a folder that cannot be made is
    // a plain failure.
    failed[s.file] = parents ? kLink : kFailed;
    return;
  }
  const std::string place = place_of(s);
  struct stat st {};
  // An empty folder in the way is removed, since a file or link cannot be renamed over a folder.
  // One with contents fails the step and is kept.
  if (lstat(place.c_str(), &st) == 0 && is_plain_folder(st) && rmdir(place.c_str()) != 0) {
    failed[s.file] = kFailed;
    return;
  }
  if (s.snapshot->git && s.snapshot->tree) {
    queue_git_step(s, groups);
  } else {
    restore_from_archive(s, failed);
  }
}

void run_checkouts(const std::map<GroupKey, std::vector<GitMember>>& groups) {
  for (const auto& [key, members] : groups) {
    const Snapshot& snap = *members.front().step->snapshot;
    std::vector<std::string> paths;
    for (const GitMember& m : members) paths.push_back(m.step->path);
    // One path git rejects fails the whole group, so the paths are then tried singly and the good
    // ones still come back. Results are dropped here because the comparison at the end of
    // restore_paths finds what is missing.
    if (!git::checkout_paths(*snap.git, key.second, paths)) {
      for (const std::string& p : paths) (void)git::checkout_paths(*snap.git, key.second, {p});
    }
    for (const GitMember& m : members) {
      if (m.step->target.kind != Kind::File || !m.apply_mode) continue;
      const std::string place = place_of(*m.step);
      struct stat st {};
      if (stat(place.c_str(), &st) != 0) continue;
      const mode_t bits = st.st_mode & 07777;
      // Changes write permission and nothing else: 0555 becomes 0755 when the queued mode has
      // 0200, and 0644 becomes 0444 when it lacks it.
      const mode_t want = (m.mode & 0200) != 0 ? (bits | S_IWUSR) : (bits & ~mode_t{0222});
      if (want != bits) (void)chmod(place.c_str(), want);
    }
  }
}

void make_folder(const RestoreStep& s, Failed& failed) {
  Result<bool> parents = prepare_parents(s.snapshot->worktree, s.path);
  if (!parents || !*parents) {
    failed[s.file] = kFailed;
    return;
  }
  const std::string place = place_of(s);
  struct stat st {};
  if (lstat(place.c_str(), &st) == 0) return;
  // A folder of the work folder, not one of the program's own: the umask decides.
  if (!orvo::os::make_folders(place, 0777)) failed[s.file] = kFailed;
}

}  // namespace

std::vector<remote::wire::Lost> restore_paths(const std::vector<RestoreStep>& steps) {
  Failed failed;

  // 1. Deletions.
  std::vector<const RestoreStep*> doomed;
  for (const RestoreStep& s : steps) {
    if (s.target.kind == Kind::Absent) {
      // A file or link standing where a folder belongs is deleted now, as make_folder later
      // accepts whatever it finds at the place.
      doomed.push_back(&s);
    } else if (s.target.kind == Kind::Folder && !s.folder_item) {
      struct stat st {};
      if (lstat(place_of(s).c_str(), &st) == 0 && !is_plain_folder(st)) doomed.push_back(&s);
    }
  }
  // Folder items go last and deepest first, so "d/e" is gone before rmdir tries "d". The other
  // deletions run shallow first.
  std::ranges::stable_sort(doomed, [](const RestoreStep* a, const RestoreStep* b) {
    if (a->folder_item != b->folder_item) return !a->folder_item;
    return a->folder_item ? depth(a->path) > depth(b->path) : depth(a->path) < depth(b->path);
  });
  for (const RestoreStep* s : doomed) delete_step(*s, failed);

  // 2. Contents, and 3. the checkouts they queued.
  std::map<GroupKey, std::vector<GitMember>> groups;
  for (const RestoreStep& s : steps) {
    if (s.target.kind == Kind::File || s.target.kind == Kind::Link)
      write_contents(s, failed, groups);
  }
  run_checkouts(groups);

  // 4. Folders.
  for (const RestoreStep& s : steps) {
    if (s.target.kind == Kind::Folder) make_folder(s, failed);
  }

  // 5. Fresh content ids for what was written.
  std::map<Snapshot*, std::vector<std::string>> written;
  for (const RestoreStep& s : steps) {
    if (!s.folder_item) written[s.snapshot].push_back(s.path);
  }
  for (auto& [snap, paths] : written) {
    // Ids taken before the writes would describe the old contents, so they are dropped before
    // hashing again.
    snap->current_ids.clear();
    prefetch_hashes(*snap, paths);
  }

  // 6. Verification. No file is held open against writing here, so a
  // mismatch is always a plain failure.
  for (const RestoreStep& s : steps) {
    // A path that already failed keeps its first, more exact reason. Folder items are not
    // compared.
    if (s.folder_item || failed.contains(s.file)) continue;
    if (!(current_state(*s.snapshot, s.path) == s.target)) failed[s.file] = kFailed;
  }

  std::vector<remote::wire::Lost> out;
  for (auto& [file, why] : failed) out.push_back({file, why});
  return out;
}

}  // namespace snapshot::local
