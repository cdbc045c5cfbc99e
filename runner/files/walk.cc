#include "runner/files/walk.h"

#include <sys/stat.h>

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

Walker::~Walker() {
  for (Frame& f : stack_) ::closedir(f.dir);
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
    if (e.type == EntryType::Dir) descend_.emplace(start_, 0);
    return e;
  }
  if (descend_) {
    auto [path, depth] = std::move(*descend_);
    descend_.reset();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      WalkEntry e;
      e.path = std::move(path);
      e.name_at = name_start(e.path);
      e.depth = depth;
      e.error = true;
      return e;
    }
    stack_.push_back({dir, std::move(path), depth + 1});
  }
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    const dirent* d = ::readdir(top.dir);
    if (d == nullptr) {
      ::closedir(top.dir);
      stack_.pop_back();
      continue;
    }
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    WalkEntry e;
    e.path.reserve(top.path.size() + name.size() + 1);
    e.path = top.path;
    if (!e.path.ends_with('/')) e.path += '/';
    e.name_at = e.path.size();
    e.path += name;
    e.depth = top.depth;
    switch (d->d_type) {
      case DT_REG:
        e.type = EntryType::File;
        break;
      case DT_DIR:
        e.type = EntryType::Dir;
        break;
      case DT_LNK:
        e.type = EntryType::Link;
        break;
      case DT_UNKNOWN:
        e.type = lstat_type(e.path);
        break;
      default:
        e.type = EntryType::Other;
        break;
    }
    if (e.type == EntryType::Dir) descend_.emplace(e.path, e.depth);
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
