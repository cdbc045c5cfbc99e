#include "folders/upload/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "os/beneath.h"

namespace orvo::upload {
namespace {

// Non-blocking, so that a FIFO put in a file's place does not wait for a writer.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

OpenedFile nothing(OpenedFile::Kind kind) {
  OpenedFile f;
  f.kind = kind;
  return f;
}

}  // namespace

void CandidateFiles::open_folder(std::string_view folder) {
  if (tried_ && folder == folder_) return;
  tried_ = true;
  folder_ = folder;
  folder_fd_.reset(os::open_beneath(root_, folder, O_PATH | O_DIRECTORY));
  folder_link_ = !folder_fd_.valid() && os::link_on_path(root_, folder);
}

OpenedFile CandidateFiles::open(std::string_view path) {
  using Kind = OpenedFile::Kind;
  const size_t slash = path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : path.substr(0, slash);
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  open_folder(folder);
  if (!folder_fd_.valid()) return nothing(folder_link_ ? Kind::Link : Kind::Missing);
  if (name.empty() || name == "." || name == "..") return nothing(Kind::Missing);
  struct stat st {};
  if (::fstatat(folder_fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return nothing(Kind::Missing);
  if (S_ISLNK(st.st_mode)) return nothing(Kind::Link);
  // Folders (a submodule git lists) and anything else that is not a regular
  // file are not opened at all.
  if (!S_ISREG(st.st_mode)) return nothing(Kind::Other);
  const int opened = ::openat(folder_fd_.get(), name.c_str(), kReadFlags);
  // Swapped for a link or something else since it was looked at.
  if (opened < 0) return nothing(errno == ELOOP ? Kind::Link : Kind::Missing);
  auto fd = std::make_shared<fdio::Fd>(opened);
  if (::fstat(fd->get(), &st) != 0) return nothing(Kind::Missing);
  if (!S_ISREG(st.st_mode)) return nothing(Kind::Other);
  OpenedFile file = nothing(Kind::File);
  file.fd = std::move(fd);
  file.size = static_cast<uint64_t>(st.st_size);
  return file;
}

}  // namespace orvo::upload
