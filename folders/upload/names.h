// Which paths of a folder the upload leaves out by their names alone.
//   is_vcs_dir_name(name)    ".git", ".svn", ".bzr", "_svn", ".hg", "CVS"
//   is_tool_dir_name(name)   a version-control folder, or a dot-folder other
//                            than ".mvn", ".github", ".gitlab" and ".orvo"
//   walk_enters(name)        whether the walk goes into a folder below the root
//                            that is no tool folder (build output, packages
//                            and editor folders are not entered)
//   name_verdict(path)       the name rules for one candidate path, in order
//   is_binary_path(path)     the text after the last '.' is a binary extension
// Comparisons are exact and case-sensitive, except the extension's, which is
// lower-cased in ASCII first.
#pragma once

#include <string>
#include <string_view>

namespace orvo::upload {

bool is_vcs_dir_name(std::string_view name);
bool is_tool_dir_name(std::string_view name);
bool walk_enters(std::string_view name);
bool is_binary_path(std::string_view path);

struct NameVerdict {
  enum class Kind {
    Read,     // no name rule applies: the file is looked at
    Dropped,  // left out and counted nowhere
    ToolDir,  // under a version-control folder, recorded in `tool_dir`
    Secret,   // a secret file's name
    Binary,   // a binary extension
  };
  Kind kind = Kind::Read;
  std::string tool_dir;  // ToolDir: the path up to and including that folder
};

// Rules 2 to 7 of a candidate: ".." or ".git" parts, version-control folders,
// build folders, editor folders, secret file names, binary extensions.
NameVerdict name_verdict(std::string_view path);

}  // namespace orvo::upload
