/*
 * Tells what a path was in an opened record and what it is on disk now, and holds the file helpers
 * for reading content back and making room for a write. stored_state and current_state both answer
 * with a PathState. Its file ids are git blob ids when the snapshot has a git store and content
 * hashes otherwise, so the two can be compared. prefetch_hashes can be called first to fill
 * snap.current_ids in one git run; current_state then trusts those ids, even if a file has changed
 * since.
 */
#include "snapshot/local/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/codecs.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "os/folders.h"
#include "snapshot/disk.h"
#include "snapshot/git/queries.h"
#include "snapshot/marks/store.h"

namespace snapshot::local {

namespace {

// The git blob id of one work-tree file, or none.
std::optional<std::string> git_hash_path(const git::GitStore& store, const std::string& path) {
  auto ids = git::hash_paths(store, {path});
  // A failed run, a missing id and an empty id all count as not hashed.
  if (!ids || ids->empty() || ids->front().empty()) return std::nullopt;
  return ids->front();
}

}  // namespace

// The sources are asked in a fixed order: the git listing, the root's own entry, anything stored
// below the path, then an opaque folder above it. Only when all are silent is the path absent.
// as_folder skips the listing, so a file of that name does not hide a folder.
Result<PathState> stored_state(Snapshot& snap, std::string_view path, bool as_folder) {
  const std::string key(path);
  if (!as_folder && snap.git) {
    ORVO_TRY(ensure_listing(snap));
    if (auto it = snap.listing->find(key); it != snap.listing->end()) {
      // 120000 is git's mode for a symbolic link. The id is that of the blob with the target text,
      // which is also what current_state works out for a link.
      if (it->second.mode == "120000") return PathState::link(it->second.id);
      return PathState::file(it->second.id);
    }
  }
  if (auto it = snap.root->entries.find(key); it != snap.root->entries.end()) {
    const marks::Entry& e = it->second;
    switch (e.kind) {
      case marks::EntryKind::File:
        // With a git store the entry's own hash is not used as an id, and the search goes on
        // below.
        if (!snap.git) return PathState::file(e.hash);
        break;
      case marks::EntryKind::Link:
        return PathState::link(e.target);
      case marks::EntryKind::Dir:
        return PathState::folder();
      case marks::EntryKind::Skip:
      case marks::EntryKind::Opaque:
        return PathState::not_kept(e.why);
    }
  }
  // A folder may have no entry of its own; git lists only what is inside it. One stored path below
  // is proof enough.
  if (ORVO_TRY(has_entries_under(snap, path))) return PathState::folder();
  // Asked before absent is returned, so that a path inside a folder whose content was not recorded
  // is not reported as missing from the record.
  if (auto why = marks::opaque_reason_above(*snap.root, path)) return PathState::not_kept(*why);
  return PathState::absent();
}

PathState current_state(Snapshot& snap, std::string_view path) {
  const std::string full = orvo::os::join_path(snap.worktree, path);
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone is still seen as a link.
  if (lstat(full.c_str(), &st) != 0) return PathState::absent();
  if (S_ISLNK(st.st_mode)) {
    std::string target = read_link_text(full);
    if (!snap.git) return PathState::link(std::move(target));
    auto id = git::hash_blob(*snap.git, target);
    if (!id) return PathState::not_kept(marks::Why::Unreadable);
    return PathState::link(std::move(*id));
  }
  if (S_ISDIR(st.st_mode)) return PathState::folder();
  // A FIFO, socket or device is never read: a read could block for good.
  if (!S_ISREG(st.st_mode)) return PathState::not_kept(marks::Why::Unreadable);
  if (snap.git) {
    if (auto it = snap.current_ids.find(std::string(path)); it != snap.current_ids.end()) {
      return PathState::file(it->second);
    }
    // git reads paths one a line: a name with a line feed goes as content.
    std::optional<std::string> id;
    if (path.find('\n') == std::string_view::npos) {
      id = git_hash_path(*snap.git, std::string(path));
    } else if (auto bytes = disk::read_whole(full)) {
      if (auto hashed = git::hash_blob(*snap.git, *bytes)) id = std::move(*hashed);
    }
    if (!id) return PathState::not_kept(marks::Why::Unreadable);
    return PathState::file(std::move(*id));
  }
  auto id = hash_file(full);
  if (!id) return PathState::not_kept(marks::Why::Unreadable);
  return PathState::file(std::move(*id));
}

void prefetch_hashes(Snapshot& snap, const std::vector<std::string>& paths) {
  if (!snap.git) return;
  std::vector<std::string> kept;
  for (const auto& p : paths) {
    if (p.find('\n') != std::string::npos) continue;
    struct stat st {};
    // Paths that are missing or not regular files are left out; current_state settles those before
    // it looks at current_ids.
    if (lstat(orvo::os::join_path(snap.worktree, p).c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    kept.push_back(p);
  }
  if (kept.empty()) return;
  auto ids = git::hash_paths(*snap.git, kept);
  // Ids belong to paths by position alone, so a list of another length is dropped whole. Nothing
  // is lost: current_state then hashes each file when asked.
  if (!ids || ids->size() != kept.size()) return;
  for (size_t i = 0; i < kept.size(); ++i) snap.current_ids[kept[i]] = (*ids)[i];
}

Result<bool> has_entries_under(Snapshot& snap, std::string_view path) {
  if (marks::has_path_under(*snap.root, path)) return true;
  if (!snap.git) return false;
  ORVO_TRY(ensure_listing(snap));
  // The slash keeps out neighbours that merely begin alike. For "a/b" the search starts at "a/b/",
  // past "a/b.txt" and before "a/bc". The listing is sorted, so if the first key from there does
  // not begin with it, none does.
  const std::string head = std::string(path) + "/";
  auto it = snap.listing->lower_bound(head);
  return it != snap.listing->end() && it->first.starts_with(head);
}

// No value means that the archive has nothing to give for this path, or that the file is larger
// than kReadBackBytes. An error means that the entry is there but its content could not be read.
Result<std::optional<std::string>> read_archived_file(const Snapshot& snap, std::string_view path) {
  if (!snap.archive) return std::nullopt;
  auto it = snap.root->entries.find(std::string(path));
  if (it == snap.root->entries.end()) return std::nullopt;
  const marks::Entry& e = it->second;
  if (e.kind == marks::EntryKind::Link) return e.target;
  if (e.kind != marks::EntryKind::File || e.size > kReadBackBytes) return std::nullopt;
  auto bytes = disk::read_whole(marks::blob_path(*snap.archive, e.hash));
  if (!bytes) return fail(Error(bytes.error()).context(std::string(kFileGone)));
  return std::move(*bytes);
}

Result<bool> prepare_parents(const std::string& root, std::string_view rel) {
  // Visits only the folders before the last slash: "a/b/c.txt" checks "a" and then "a/b", and
  // leaves the file to the caller. Folders made before a later failure stay.
  for (size_t slash = rel.find('/'); slash != std::string_view::npos;
       slash = rel.find('/', slash + 1)) {
    const std::string full = orvo::os::join_path(root, rel.substr(0, slash));
    struct stat st {};
    if (lstat(full.c_str(), &st) == 0) {
      // lstat does not follow links, so a link to a folder ends here with false as well, and no
      // folder is made through it.
      if (S_ISDIR(st.st_mode)) continue;
      return false;
    }
    if (errno != ENOENT) return fail(disk::os_error(full, errno));
    if (mkdir(full.c_str(), 0777) != 0) return fail(disk::os_error(full, errno));
  }
  return true;
}

void clear_read_only(const std::string& path) {
  struct stat st {};
  // chmod acts on a link's target, so links are left alone here, as is anything else that is not a
  // regular file.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & S_IWUSR) != 0) return;
  (void)chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

std::string decode_text(std::string_view bytes) {
  // The order matters, because some valid UTF-8 also reads as EUC-KR: the bytes C3 A9 are one
  // letter in the first and one Korean syllable in the second. make_valid comes last, as it may
  // change the text.
  if (utf8::is_valid(bytes)) return std::string(bytes);
  if (auto text = codecs::decode_euc_kr_exact(bytes)) return std::move(*text);
  return utf8::make_valid(bytes);
}

Result<std::string> hash_file(const std::string& path) {
  const int fd = ORVO_TRY(disk::open_source(path));
  orvo::util::Sha256 sha;
  // Reading in pieces of 64 KiB keeps memory use the same for a file of any size.
  std::string buf(64 * 1024, '\0');
  while (true) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the cause is saved first.
      const int err = errno;
      close(fd);
      return fail(disk::os_error(path, err));
    }
    sha.update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  close(fd);
  return sha.hex_digest();
}

std::string read_link_text(const std::string& path) {
  std::string buf(256, '\0');
  while (true) {
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return {};
    // readlink does not say when it cut the text, so a full buffer may hold only a part. A target
    // of 255 bytes fits in the first round; one of 256 is read again with 512.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return utf8::make_valid(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace snapshot::local
