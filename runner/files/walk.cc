#include "runner/files/walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

// A type as the folder's listing gives it; looked up, without following a
// link, when the file system does not tell.
EntryType type_of_listed(unsigned char type, int folder, const char* name) {
  switch (type) {
    case DT_REG:
      return EntryType::File;
    case DT_DIR:
      return EntryType::Dir;
    case DT_LNK:
      return EntryType::Link;
    case DT_UNKNOWN: {
      struct stat st {};
      return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? type_of_mode(st.st_mode)
                                                                    : EntryType::Other;
    }
    default:
      return EntryType::Other;
  }
}

// A folder below the start, by its name in the folder holding it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool out_of_descriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

}  // namespace

Walker::Walker(std::string start) : start_(std::move(start)) {}

Walker::~Walker() = default;

std::optional<WalkEntry> Walker::open_failed(std::string path, size_t name_at, size_t depth) {
  WalkEntry e;
  e.path = std::move(path);
  e.name_at = name_at;
  e.depth = depth;
  e.error = true;
  return e;
}

void Walker::push(fdio::Fd fd, size_t name_at, size_t depth) {
  const int raw = fd.get();
  Frame f;
  f.folder = std::make_shared<const OpenFolder>(std::move(fd));
  f.entries.emplace(raw);
  f.path_size = path_.size();
  f.name_at = name_at;
  f.depth = depth;
  stack_.push_back(std::move(f));
  if (stack_.size() > 1) held_from_ = std::min(held_from_, stack_.size() - 1);
  ++held_;
  give_back_surplus();
}

// While too many are held, the open folder nearest the start (but the start
// itself, which is never given back) gives its descriptor back: the walk
// returns to it last. What it has still to yield is read first, and its
// identity kept to know it again.
void Walker::give_back_surplus() {
  while (held_ > kHeldFolders) {
    size_t i = held_from_;
    while (!stack_[i].folder) ++i;
    held_from_ = i + 1;
    Frame& f = stack_[i];
    const int fd = f.folder->fd();
    if (f.entries) {
      while (const auto d = f.entries->next()) {
        std::string name(d->name);
        const EntryType type = type_of_listed(d->type, fd, name.c_str());
        f.unread.push_back({std::move(name), type});
      }
      f.entries.reset();
      // Left at 0 when not known: no folder has inode 0, so it is never
      // entered again.
      struct stat st {};
      if (::fstat(fd, &st) == 0) {
        f.dev = st.st_dev;
        f.ino = st.st_ino;
      }
    }
    f.folder.reset();
    --held_;
  }
}

// Opens the top frame again, with every frame given back between it and the
// nearest one still open (the start at worst): each by its name in the one
// below, never through a link, and only when it is the folder it was. At the
// first that fails, it and the frames above it are dropped and it is the
// error entry.
std::optional<WalkEntry> Walker::reopen_top() {
  size_t i = stack_.size() - 1;
  while (!stack_[i - 1].folder) --i;
  for (; i < stack_.size(); ++i) {
    Frame& f = stack_[i];
    const std::string name = path_.substr(f.name_at, f.path_size - f.name_at);
    fdio::Fd fd(::openat(stack_[i - 1].folder->fd(), name.c_str(), kFolderFlags));
    if (!fd.valid() && out_of_descriptors(errno)) cut_short_ = true;
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) {
      std::string path = path_.substr(0, f.path_size);
      const size_t name_at = f.name_at, depth = f.depth - 1;
      while (stack_.size() > i) pop();
      return open_failed(std::move(path), name_at, depth);
    }
    f.folder = std::make_shared<const OpenFolder>(std::move(fd));
    held_from_ = std::min(held_from_, i);
    ++held_;
    give_back_surplus();
  }
  return std::nullopt;
}

void Walker::pop() {
  if (stack_.back().folder) --held_;
  stack_.pop_back();
  if (!stack_.empty()) path_.resize(stack_.back().path_size);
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
    // was read from (still the top of the stack, and open), never through a
    // link.
    const int fd = stack_.empty() ? ::open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : ::openat(stack_.back().folder->fd(), d.path.c_str() + d.name_at,
                                             kFolderFlags);
    if (fd < 0) {
      if (out_of_descriptors(errno)) cut_short_ = true;
      return open_failed(std::move(d.path), d.name_at, d.depth);
    }
    path_ = std::move(d.path);
    push(fdio::Fd(fd), d.name_at, d.depth + 1);
  }
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    std::optional<os::FolderEntries::Entry> listed;
    const Unread* unread = nullptr;
    if (top.entries) {
      listed = top.entries->next();
      if (!listed) {
        pop();
        continue;
      }
    } else {
      if (top.unread_at == top.unread.size()) {
        pop();
        continue;
      }
      if (!top.folder)
        if (auto failed = reopen_top()) return failed;
      unread = &top.unread[top.unread_at++];
    }
    const std::string_view name = unread ? std::string_view(unread->name) : listed->name;
    WalkEntry e;
    e.path.reserve(path_.size() + name.size() + 1);
    e.path = path_;
    if (!e.path.ends_with('/')) e.path += '/';
    e.name_at = e.path.size();
    e.path += name;
    e.depth = top.depth;
    e.folder = top.folder;
    e.type = unread ? unread->type : type_of_listed(listed->type, top.folder->fd(), e.name_c_str());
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
