#include "folders/upload/names.h"

#include <gtest/gtest.h>

namespace orvo::upload {
namespace {

using Kind = NameVerdict::Kind;

TEST(UploadNames, ToolFolders) {
  struct Case {
    const char* name;
    bool tool;
  } cases[] = {
      {".git", true},     {".svn", true},  {"_svn", true},   {"CVS", true}, {".bzr", true},
      {".hg", true},      {".idea", true}, {".venv", true},  {".x", true},  {".github", false},
      {".gitlab", false}, {".mvn", false}, {".orvo", false}, {".", false},  {"cvs", false},
      {"src", false},     {"_git", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_tool_dir_name(c.name), c.tool) << c.name;
  EXPECT_TRUE(is_vcs_dir_name("CVS"));
  EXPECT_FALSE(is_vcs_dir_name(".idea"));
}

TEST(UploadNames, FoldersTheWalkDoesNotEnter) {
  for (const char* name : {"node_modules", "target", "desktop", "out", "bin", "obj", "dist", "venv",
                           "build", "__pycache__", "vendor", "coverage", "tmp"})
    EXPECT_FALSE(walk_enters(name)) << name;
  for (const char* name : {"src", "Build", "docs", "Target"})
    EXPECT_TRUE(walk_enters(name)) << name;
}

TEST(UploadNames, RulesForOneCandidateInTheirOrder) {
  struct Case {
    const char* path;
    Kind kind;
    const char* tool_dir = "";
  } cases[] = {
      {"README", Kind::Read},
      {"src/main.c", Kind::Read},
      {"conf.d/Makefile", Kind::Read},  // the text after the last '.' is "d/makefile"
      {"lib/app.JAR", Kind::Binary},
      {"yarn.lock", Kind::Binary},
      {"a.tar.gz", Kind::Binary},
      {"sub/.svn/entries", Kind::ToolDir, "sub/.svn"},
      {"a/CVS/b/.hg/x", Kind::ToolDir, "a/CVS"},
      {".git/config", Kind::Dropped},  // a ".git" part before the folder rules
      {"a/../b.c", Kind::Dropped},
      {"a/node_modules/x.js", Kind::Dropped},
      {"x/.venv/lib.py", Kind::Dropped},
      {".vscode/settings.json", Kind::Dropped},
      {"src/.idea", Kind::Dropped},  // the file name counts too
      {"node_modules", Kind::Read},  // only folder parts are build folders
      {".env", Kind::Secret},
      {"config/id_rsa", Kind::Secret},
      {"keys/server.pem", Kind::Secret},
  };
  for (const Case& c : cases) {
    const NameVerdict v = name_verdict(c.path);
    EXPECT_EQ(v.kind, c.kind) << c.path;
    EXPECT_EQ(v.tool_dir, c.tool_dir) << c.path;
  }
}

}  // namespace
}  // namespace orvo::upload
