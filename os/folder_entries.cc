/*
 * Hands out the records of a folder one call at a time from a buffer that getdents64 fills, asking
 * the kernel again only when at_ has reached end_. Once done_ is set the walk is over for good,
 * and failed_ tells an error from a plain end.
 */
#include "os/folder_entries.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>

namespace orvo::os {
namespace {

constexpr size_t kBufferSize = 32 * 1024;

}  // namespace

FolderEntries::FolderEntries(int fd) : fd_(fd) {}

std::optional<FolderEntries::Entry> FolderEntries::next() {
  for (;;) {
    if (at_ >= end_) {
      if (done_) return std::nullopt;
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
      const ssize_t n = ::getdents64(fd_, buffer_.get(), kBufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        done_ = true;
        failed_ = n < 0;
        return std::nullopt;
      }
      at_ = 0;
      end_ = static_cast<size_t>(n);
    }
    // The kernel's records: inode, offset, record length, type, name.
    const char* record = buffer_.get() + at_;
    unsigned short length = 0;
    ::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
    // A length of 0 would never move at_ on, and one past end_ would read beyond what the kernel
    // filled in.
    if (length == 0 || length > end_ - at_) {
      done_ = failed_ = true;
      return std::nullopt;
    }
    at_ += length;
    const char* name = record + offsetof(struct dirent64, d_name);
    const size_t name_room = length - offsetof(struct dirent64, d_name);
    const std::string_view text(name, ::strnlen(name, name_room));
    if (text == "." || text == "..") continue;
    return Entry{text, static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)])};
  }
}

}  // namespace orvo::os
