// The entries of a folder held open, read from the kernel a buffer at a
// time: no stream is set up for the folder (opendir's look at the
// descriptor costs three calls to the kernel per folder).
//   os::FolderEntries entries(fd);         the descriptor stays the caller's
//   while (auto e = entries.next()) use(e->name, e->type);
//                                          "." and ".." left out; type is a
//                                          DT_ value, DT_UNKNOWN when the
//                                          file system does not tell
//   entries.failed()                       the listing ended on an error
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace orvo::os {

class FolderEntries {
 public:
  explicit FolderEntries(int fd);

  struct Entry {
    std::string_view name;  // valid until the next call
    unsigned char type;
  };
  std::optional<Entry> next();
  bool failed() const { return failed_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0, end_ = 0;
  bool done_ = false, failed_ = false;
};

}  // namespace orvo::os
