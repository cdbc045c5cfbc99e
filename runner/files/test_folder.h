// A throw-away work folder for the file operation tests: files written by
// relative name, the snapshot store placed at "store" inside it. And
// reply_as<Kind>(reply) / err_of(reply): the reply as the kind a test
// expects, any other kind failing the test (an err showing its message).
// FolderSwapper: a folder of the work folder exchanged, over and over until
// it goes, with a link to a folder outside (the check-then-use attack).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "remote/wire/reply.h"
#include "runner/files/paths.h"
#include "testing/process.h"

namespace orvo::files {

struct TestFolder {
  testing_support::TempDir dir;
  WorkspacePaths paths;

  TestFolder() {
    paths = workspace_paths(dir.path(), dir.file("store")).value();
    ::mkdir(dir.file("store").c_str(), 0700);
  }
  std::string write(const std::string& name, const std::string& content) const {
    return dir.write(name, content);
  }
  std::string mkdir(const std::string& name) const {
    const std::string p = dir.file(name);
    ::mkdir(p.c_str(), 0700);
    return p;
  }
  void link(const std::string& target, const std::string& name) const {
    (void)::symlink(target.c_str(), dir.file(name).c_str());
  }
  // The path as result lists show it.
  std::string shown(const std::string& relative) const {
    return paths.folder_text + "/" + relative;
  }
};

class FolderSwapper {
 public:
  // `folder` is a folder of `f` ("sub"), `outside` a folder elsewhere.
  FolderSwapper(const TestFolder& f, const std::string& folder, const std::string& outside)
      : folder_(f.dir.file(folder)), link_(f.dir.file(folder + ".away")) {
    EXPECT_EQ(::symlink(outside.c_str(), link_.c_str()), 0);
    // Each exchange is atomic: the folder's name always names something, the
    // folder or the link; an even count leaves the folder in place.
    swapper_ = std::thread([this] {
      for (int n = 0; !stop_ || n % 2 == 1; ++n)
        ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
    });
  }
  ~FolderSwapper() {
    stop_ = true;
    swapper_.join();
  }

 private:
  std::string folder_, link_;
  std::atomic<bool> stop_{false};
  std::thread swapper_;
};

template <class T>
T reply_as(const remote::wire::Reply& r) {
  if (const auto* v = std::get_if<T>(&r)) return *v;
  if (const auto* e = std::get_if<Err>(&r))
    ADD_FAILURE() << e->message;
  else
    ADD_FAILURE() << "not the expected reply: " << remote::wire::reply_kind(r);
  return T{};
}

inline Err err_of(const remote::wire::Reply& r) {
  return reply_as<Err>(r);
}

}  // namespace orvo::files
