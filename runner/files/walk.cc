#include "runner/files/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "remote/texts/secret_names.h"
#include "snapshot/ignore/rules.h"

namespace orvo::files {
namespace {

EntryType type_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryType::Link;
  if (S_ISDIR(mode)) return EntryType::Dir;
  if (S_ISREG(mode)) return EntryType::File;
  return EntryType::Other;
}

EntryType lstat_type(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryType::Other;
  return type_of_mode(st.st_mode);
}

size_t name_start(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

Walker::Walker(std::string start) : start_(std::move(start)) {}

Walker::~Walker() = default;

std::optional<WalkEntry> Walker::open_failed(Descent d) {
  WalkEntry e;
  e.path = std::move(d.path);
  e.name_at = d.name_at;
  e.depth = d.depth;
  e.error = true;
  return e;
}

std::optional<WalkEntry> Walker::next() {
  if (!started_) {
    started_ = true;
    WalkEntry e;
    e.path = start_;
    e.name_at = name_start(start_);
    e.type = lstat_type(start_);
    // The start is followed when it is a link to a folder.
    if (e.type == EntryType::Link) {
      struct stat st {};
      if (::stat(start_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) e.type = EntryType::Dir;
    }
    if (e.type == EntryType::Dir) descend_.emplace(Descent{start_, e.name_at, 0});
    return e;
  }
  if (descend_) {
    Descent d = std::move(*descend_);
    descend_.reset();
    // The start by its path; a folder below it by its name in the folder it
    // was read from (still the top of the stack), never through a link.
    const int fd = stack_.empty() ? ::open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : ::openat(stack_.back().folder->fd(), d.path.c_str() + d.name_at,
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return open_failed(std::move(d));
    auto folder = std::make_shared<const OpenFolder>(fdio::Fd(fd));
    stack_.push_back({folder, os::FolderEntries(fd), std::move(d.path), d.depth + 1});
  }
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    const auto d = top.entries.next();
    if (!d) {
      stack_.pop_back();
      continue;
    }
    const std::string_view name = d->name;
    WalkEntry e;
    e.path.reserve(top.path.size() + name.size() + 1);
    e.path = top.path;
    if (!e.path.ends_with('/')) e.path += '/';
    e.name_at = e.path.size();
    e.path += name;
    e.depth = top.depth;
    e.folder = top.folder;
    switch (d->type) {
      case DT_REG:
        e.type = EntryType::File;
        break;
      case DT_DIR:
        e.type = EntryType::Dir;
        break;
      case DT_LNK:
        e.type = EntryType::Link;
        break;
      case DT_UNKNOWN: {
        struct stat st {};
        e.type = ::fstatat(top.folder->fd(), e.name_c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                     ? type_of_mode(st.st_mode)
                     : EntryType::Other;
        break;
      }
      default:
        e.type = EntryType::Other;
        break;
    }
    if (e.type == EntryType::Dir) descend_.emplace(Descent{e.path, e.name_at, e.depth});
    return e;
  }
  return std::nullopt;
}

std::optional<WalkEntry> next_walk_entry(Walker& walker, const WorkspacePaths& paths) {
  while (auto e = walker.next()) {
    if (!e->error && e->type == EntryType::Dir &&
        (e->name() == ".git" || snapshot::ignore::is_skipped_dir_name(e->name()) ||
         (!paths.snapshot_store.empty() && path_within(e->path, paths.snapshot_store)))) {
      walker.prune();
      continue;
    }
    return e;
  }
  return std::nullopt;
}

std::optional<WalkEntry> next_walk_file(Walker& walker, const WorkspacePaths& paths) {
  while (auto e = next_walk_entry(walker, paths)) {
    if (e->error || e->type != EntryType::File) continue;
    // The part below the work folder, or the whole path outside it.
    const std::string_view path = e->path;
    if (remote::has_git_component(path_within(path, paths.folder) ? path.substr(paths.folder.size())
                                                                  : path))
      continue;
    return e;
  }
  return std::nullopt;
}

std::optional<WalkEntry> next_visible_entry(Walker& walker, const WorkspacePaths& paths) {
  while (auto e = next_walk_entry(walker, paths)) {
    if (!e->error && e->depth > 0 && e->name().starts_with('.')) {
      if (e->type == EntryType::Dir) walker.prune();
      continue;
    }
    return e;
  }
  return std::nullopt;
}

}  // namespace orvo::files
