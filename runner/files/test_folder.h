// A throw-away work folder for the file operation tests: files written by
// relative name, the snapshot store placed at "store" inside it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

}  // namespace orvo::files
