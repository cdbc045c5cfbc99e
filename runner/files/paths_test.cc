/*
 * Checks the path guards against real temporary folders on disk. PathsTest builds the same small
 * tree before each of its tests, with source files, .git and node_modules folders, a store and two
 * links, and the tests work through the WorkspacePaths held in f. Tables of accepted and refused
 * text go through resolve_path, and separate tests cover listable folders, shown paths, the glob
 * filter and workspace_paths.
 */
#include "runner/files/paths.h"

#include <gtest/gtest.h>

#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.write("a", "a");
    f.write("src/a.rs", "fn main() {}");
    f.write(".git/config", "[core]");
    // Upper case, so that the name tests must ignore letter case to refuse it.
    f.write("sub/.GIT/HEAD", "ref");
    f.write("node_modules/x/package.json", "{}");
    f.write("store/obj", "x");
    outside.write("secret.txt", "x");
    // "out" leads to a second temporary folder and "in" back to src: neither text shows where it
    // leads, so the guards have to judge the resolved path.
    f.link(outside.path(), "out");
    f.link(f.dir.file("src"), "in");
  }
  TestFolder f;
  testing_support::TempDir outside;
};

TEST_F(PathsTest, ResolvesInsideTheWorkFolder) {
  const std::string& root = f.paths.folder;
  // Owning strings, since rows are put together from the temporary folder's path at run time.
  struct Case {
    std::string given, want;
  };
  const Case cases[] = {
      {"", root},
      {".", root},
      {"./", root},
      {"././a", root + "/a"},
      {"  a\t", root + "/a"},
      {f.paths.folder_text, root},
      {f.paths.folder_text + "/", root},
      {f.paths.folder_text + "/src/a.rs", root + "/src/a.rs"},
      {"src\\a.rs", root + "/src/a.rs"},
      {"in/a.rs", root + "/src/a.rs"},  // a link to another place inside
      {"node_modules/x/package.json", root + "/node_modules/x/package.json"},
  };
  for (const auto& [given, want] : cases) {
    const Resolved r = resolve_path(f.paths, given);
    // ASSERT stops before *r is read from a refusal, which would be undefined.
    ASSERT_TRUE(r.has_value()) << given << ": " << r.error().message;
    EXPECT_EQ(*r, want) << given;
  }
}

TEST_F(PathsTest, Refusals) {
  const std::string outside_message =
      "고른 폴더(" + f.paths.folder_text + ") 밖은 읽을 수 없습니다";
  const std::string bad_name =
      "Windows 에서 쓸 수 없는 이름입니다(`:`, CON·NUL 같은 예약 이름, 끝의 점·공백)";
  struct Case {
    std::string given;
    ErrCode code;
    std::string message;
  };
  // The code shows which check answers first. "a:b" looks like a drive and is outside, "src/a:b"
  // is a bad name; ".git/nothing" fails in realpath before the .git test is reached. The NUL row
  // passes its length, as a plain literal would stop at "a".
  const Case cases[] = {
      {"C:/other/x", ErrCode::Outside, outside_message},
      {"/etc/passwd", ErrCode::Outside, outside_message},
      {"~/x", ErrCode::Outside, outside_message},
      {"a/../../x", ErrCode::Outside, outside_message},
      {"a/../b", ErrCode::Outside, outside_message},  // even though it stays inside
      {"a:b", ErrCode::Outside, outside_message},
      {std::string("a\0b", 3), ErrCode::Outside, outside_message},
      {f.paths.folder_text + "//etc", ErrCode::Outside, outside_message},
      {"out/secret.txt", ErrCode::Outside, outside_message},  // a link leading out
      {"src/con.txt", ErrCode::Refused, bad_name},
      {"src/LPT\xc2\xb9", ErrCode::Refused, bad_name},
      {"src/a:b", ErrCode::Refused, bad_name},
      {"src/a.", ErrCode::Refused, bad_name},
      {"src/a /b", ErrCode::Refused, bad_name},
      {"missing.txt", ErrCode::NotFound, "없는 경로입니다: missing.txt"},
      {" dir\\missing ", ErrCode::NotFound, "없는 경로입니다: dir/missing"},
      {".git/nothing", ErrCode::NotFound, "없는 경로입니다: .git/nothing"},
      {".git/config", ErrCode::Refused, ".git 안은 읽지 않습니다"},
      {"sub/.GIT/HEAD", ErrCode::Refused, ".git 안은 읽지 않습니다"},
      {"store/obj", ErrCode::Refused, "Orvo 의 되돌리기 보관 폴더는 읽거나 쓰지 않습니다"},
  };
  for (const auto& [given, code, message] : cases) {
    const Resolved r = resolve_path(f.paths, given);
    ASSERT_FALSE(r.has_value()) << given;
    EXPECT_EQ(r.error().code, code) << given;
    EXPECT_EQ(r.error().message, message) << given;
  }
}

TEST_F(PathsTest, ListableFolders) {
  f.mkdir("empty");
  EXPECT_TRUE(is_safe_dir(f.paths, ""));
  EXPECT_TRUE(is_safe_dir(f.paths, "src"));
  EXPECT_TRUE(is_safe_dir(f.paths, "empty"));
  EXPECT_FALSE(is_safe_dir(f.paths, "src/a.rs"));  // a file
  EXPECT_FALSE(is_safe_dir(f.paths, "missing"));
  EXPECT_FALSE(is_safe_dir(f.paths, "in"));  // a link, even to a folder inside
  EXPECT_FALSE(is_safe_dir(f.paths, "out"));
  EXPECT_FALSE(is_safe_dir(f.paths, "node_modules"));
  EXPECT_FALSE(is_safe_dir(f.paths, "sub/.GIT"));
  // Refused for its ".." alone, although it names the listable src.
  EXPECT_FALSE(is_safe_dir(f.paths, "src/../src"));
  EXPECT_FALSE(is_safe_dir(f.paths, "store"));
}

TEST_F(PathsTest, ShownPathsAndWriteNames) {
  EXPECT_EQ(shown_path(f.paths, f.paths.folder), f.paths.folder_text);
  EXPECT_EQ(shown_path(f.paths, f.paths.folder + "/src/a.rs"), f.paths.folder_text + "/src/a.rs");
  EXPECT_EQ(shown_path(f.paths, "/elsewhere/x"), "/elsewhere/x");
  EXPECT_TRUE(in_git_or_node_modules("a/Node_Modules/b"));
  EXPECT_TRUE(in_git_or_node_modules(".GIT"));
  // Whole parts are compared, so .github does not count as .git.
  EXPECT_FALSE(in_git_or_node_modules("a/.github/x"));
  EXPECT_TRUE(is_write_protected(".env"));
  EXPECT_FALSE(is_write_protected("src/a.rs"));
  // The error's text "x" does not show up in the reply.
  EXPECT_EQ(outside_for_write_reply(f.paths, Error("x")).message,
            "고른 폴더(" + f.paths.folder_text + ") 밖에는 쓸 수 없습니다");
  EXPECT_EQ(mkdir_failed_reply(Error("Permission denied")).message,
            "폴더를 만들지 못했습니다: Permission denied");
}

TEST(GlobFilter, LeadingDoubleStarMatchesAtTheTop) {
  EXPECT_TRUE(glob_filter_matches("**/*.rs", "main.rs"));
  EXPECT_TRUE(glob_filter_matches("**/*.rs", "src/x/main.rs"));
  // The pattern fits only after display_path has turned '\' into '/'.
  EXPECT_TRUE(glob_filter_matches("src/*.rs", "src\\a\\b.rs"));
  EXPECT_FALSE(glob_filter_matches("src/*.rs", "main.rs"));
}

TEST(WorkspacePaths, FolderMustExistAndBeAFolder) {
  TestFolder f;
  EXPECT_FALSE(f.paths.folder_text.ends_with('/'));
  const std::string file = f.write("file.txt", "x");
  const auto not_folder = workspace_paths(file);
  // The path resolves here, so the failure comes from the S_ISDIR test, and its message shows the
  // folder as given; the missing path below fails earlier, in realpath.
  ASSERT_FALSE(not_folder.has_value());
  EXPECT_EQ(not_folder.error().render(), "폴더가 아닙니다: " + file);
  EXPECT_FALSE(workspace_paths(f.dir.file("missing")).has_value());
}

}  // namespace
}  // namespace orvo::files
