/*
 * Runs check_write_path against a temporary work folder and compares either the accepted target or
 * the exact refusal. The check helper flattens both outcomes into a pair of strings, so a table of
 * cases needs one expectation. The tests go from the path's text, through the making of folders,
 * to what already sits at the target.
 */
#include "runner/files/write_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

// Uses lstat, so a link counts as present even when what it points to is missing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The refusal's code and message, or "ok" and the target's shown path.
std::pair<std::string, std::string> check(const TestFolder& f, std::string_view path) {
  auto t = check_write_path(f.paths, path);
  if (t) return {"ok", t->shown};
  return {std::string(remote::wire::err_code_name(t.error().code)), t.error().message};
}

TEST(CheckWritePath, OutsideTheWorkFolder) {
  TestFolder f;
  const std::string outside = "고른 폴더(" + f.paths.folder_text + ") 밖에는 쓸 수 없습니다";
  // A path with a ".." part is refused even where it would end up inside, as with "a/../b". The
  // length 3 keeps the NUL byte in the last entry; without it the string would end at "a", an
  // ordinary missing file.
  for (const std::string& path : std::vector<std::string>{
           f.paths.folder_text, f.paths.folder_text + "/", f.paths.folder_text + "//x", "", " ./ ",
           ".", "./.", "../x", "a/../b", "~/x", "/x", "D:/x", std::string("a\0b", 3)}) {
    EXPECT_EQ(check(f, path), std::make_pair(std::string("outside"), outside)) << path;
  }
}

TEST(CheckWritePath, NamesTheSameTargetAndMakesItsFolders) {
  TestFolder f;
  auto a = check_write_path(f.paths, f.paths.folder_text + "/src/new/a.rs");
  // Blanks at both ends, backslashes and "." parts all drop out, which leaves src/new/a.rs as in
  // the absolute form above.
  auto b = check_write_path(f.paths, " .\\src\\new\\./a.rs ");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->path, f.paths.folder + "/src/new/a.rs");
  EXPECT_EQ(b->path, a->path);
  EXPECT_EQ(a->shown, "src/new/a.rs");
  EXPECT_TRUE(exists(f.dir.file("src/new")));
  // The check makes the parent folders but leaves the file itself to the write.
  EXPECT_FALSE(exists(a->path));
}

TEST(CheckWritePath, RefusesProtectedPlacesBeforeMakingFolders) {
  TestFolder f;
  const std::string bad_name =
      "Windows 에서 쓸 수 없는 이름입니다(`:`, CON·NUL 같은 예약 이름, 끝의 점·공백)";
  struct Case {
    std::string path, code, message;
  } cases[] = {
      {"config/.git/x", "refused", std::string(kProtectedWrite)},
      {"node_modules/m/index.js", "refused", std::string(kProtectedWrite)},
      {"conf/.env", "refused", std::string(kProtectedWrite)},
      {"dir/CON", "refused", bad_name},
      {"x/a:b", "refused", bad_name},
      {"store/x", "refused", "Orvo 의 되돌리기 보관 폴더는 읽거나 쓰지 않습니다"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(f, c.path), std::make_pair(c.code, c.message)) << c.path;
  }
  // A refused path must leave no new parent folder behind, which fails if folders are made before
  // the name is judged.
  for (const char* folder : {"config", "node_modules", "conf", "dir", "x"})
    EXPECT_FALSE(exists(f.dir.file(folder))) << folder;
}

TEST(CheckWritePath, LinksFoldersAndSpecialFiles) {
  TestFolder f;
  testing_support::TempDir elsewhere;
  f.mkdir(".git");
  f.mkdir("sub");
  f.write("file.txt", "x");
  f.link(f.dir.file(".git"), "gitlink");
  f.link(elsewhere.path(), "away");
  // Points at a regular file inside the work folder, so being a link is the sole reason to refuse
  // it.
  f.link("file.txt", "last");
  ASSERT_EQ(::mkfifo(f.dir.file("fifo").c_str(), 0600), 0);
  const std::string outside = "고른 폴더(" + f.paths.folder_text + ") 밖에는 쓸 수 없습니다";
  struct Case {
    std::string path, code, message;
  } cases[] = {
      // The given path has no .git part; the resolved one has.
      {"gitlink/x", "refused", std::string(kProtectedWrite)},
      {"away/x", "outside", outside},
      {"last", "refused", std::string(kLinkOrFolder)},
      {"sub", "refused", std::string(kLinkOrFolder)},
      {"fifo", "refused", std::string(kNotRegularWrite)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(f, c.path), std::make_pair(c.code, c.message)) << c.path;
  }
  // A regular file stands where a parent folder is needed, so making the folder fails. That is
  // reported as "other", not as a refusal, and the message is compared by its start because the
  // cause follows it.
  auto [code, message] = check(f, "file.txt/x");
  EXPECT_EQ(code, "other");
  EXPECT_TRUE(message.starts_with("폴더를 만들지 못했습니다: ")) << message;
}

}  // namespace
}  // namespace orvo::files
