// Opening the upload's candidates below the root without following a link
// anywhere on the way: the folder of a path is opened beneath the root (no
// part of it may be a link), and its last part is looked at without following
// it before it is opened. A folder that became a link to somewhere else after
// git listed the files under it leads nowhere.
//
//   CandidateFiles files(root);
//   OpenedFile f = files.open("sub/a.txt");
//   switch (f.kind) { case OpenedFile::Kind::File: read f.fd (f.size bytes) ... }
//
// The folder of the last path stays open, so the files of one folder (which
// come together in sorted order) cost one open of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/fd.h"

namespace orvo::upload {

struct OpenedFile {
  enum class Kind {
    File,     // a regular file, open for reading
    Link,     // a symbolic link, as the last part or as a folder on the way
    Other,    // a folder, a FIFO, a device: nothing to read
    Missing,  // cannot be had
  };
  Kind kind = Kind::Missing;
  // Shared: a file whose text is handed over in pieces reads it again later.
  std::shared_ptr<fdio::Fd> fd;
  uint64_t size = 0;  // when it was opened
};

class CandidateFiles {
 public:
  explicit CandidateFiles(std::string root) : root_(std::move(root)) {}

  OpenedFile open(std::string_view path);

 private:
  void open_folder(std::string_view folder);

  std::string root_;
  bool tried_ = false;  // folder_ names the folder tried last
  std::string folder_;
  fdio::Fd folder_fd_;
  bool folder_link_ = false;  // folder_fd_ could not be had because of a link
};

}  // namespace orvo::upload
