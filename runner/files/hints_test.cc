/*
 * Checks the hint text whole, line breaks and order included, against small folders built on disk
 * by TestFolder. The first two tests cover the two forms of read_failure_hints, and the last two
 * cover what names_for_hints leaves out and how a missing list shows in the hints.
 */
#include "runner/files/hints.h"

#include <gtest/gtest.h>

#include "runner/files/test_folder.h"

namespace orvo::files {
namespace {

// Ends the hints whenever folder_mode is false, whichever lines came before it.
const std::string kNotFoundClose =
    "\n- 이 중 하나면 그 경로로 다시 읽고, 아니면 검색으로 위치를 먼저 찾는다(경로를 지어내지 "
    "않는다).";

TEST(ReadFailureHints, NotFoundForms) {
  TestFolder f;
  f.write("src/main.rs", "fn main() {}");
  f.write("src/lib.rs", "");
  f.write("a/bee.txt", "");
  f.write("a/b2/x", "");
  const std::string root = f.paths.folder_text;
  struct Case {
    const char* path;
    std::string hints;
  };
  // Main.RS equals main.rs once lowered. mian is two edits from main, the most a four-letter stem
  // allows, while lib is three away and stays out.
  const Case cases[] = {
      // One folder too many in front: the corrected path comes first.
      {"app/src/main.rs", "\n- 소스 위치를 바로잡은 경로(있는 파일): " + root + "/src/main.rs" +
                              "\n- 가장 가까운 있는 폴더: " + root + kNotFoundClose},
      {"src/Main.RS", "\n- 가장 가까운 있는 폴더: " + root + "/src" +
                          "\n- 그 폴더의 닮은 이름: " + root + "/src/main.rs" + kNotFoundClose},
      {"src/mian.rs", "\n- 가장 가까운 있는 폴더: " + root + "/src" +
                          "\n- 그 폴더의 닮은 이름: " + root + "/src/main.rs" + kNotFoundClose},
      // The names of a are ranked against b, the first missing part: b2 is
      // too short to contain it, and a one-letter stem allows no edits.
      {"a/b/c.txt", "\n- 가장 가까운 있는 폴더: " + root + "/a" +
                        "\n- 그 폴더의 닮은 이름: " + root + "/a/bee.txt" + kNotFoundClose},
      {"zzzz/q", "\n- 가장 가까운 있는 폴더: " + root + kNotFoundClose},
  };
  for (const auto& [path, hints] : cases)
    EXPECT_EQ(read_failure_hints(f.paths, path, false), hints) << path;
}

TEST(ReadFailureHints, FolderForm) {
  TestFolder f;
  // Ten names written in reverse: the expected text needs them sorted, A first, and cut after
  // eight, so i and j are missing.
  for (const char* name : {"j", "i", "h", "g", "f", "e", "d", "c", "b", "A"})
    f.write(std::string("docs/") + name, "");
  const std::string d = f.paths.folder_text + "/docs/";
  EXPECT_EQ(read_failure_hints(f.paths, "docs", true),
            "\n- 폴더입니다(파일이 아님): " + f.paths.folder_text + "/docs" +
                "\n- 그 안의 것: " + d + "A, " + d + "b, " + d + "c, " + d + "d, " + d + "e, " + d +
                "f, " + d + "g, " + d + "h" + "\n- 이 중 읽을 파일의 경로로 다시 읽는다.");
}

TEST(ReadFailureHints, NamesLeaveOutGitNodeModulesAndLinks) {
  TestFolder f;
  f.write(".git/HEAD", "");
  f.write("node_modules/x", "");
  f.write("Node_Modules2", "");
  f.write("readme.md", "");
  f.link(f.dir.file("readme.md"), "readme");
  const auto names = names_for_hints(f.paths, "");
  ASSERT_TRUE(names.has_value());
  // store is not written by this test, so it comes with the test folder. Node_Modules2 stays, as
  // it only resembles the ignored name.
  EXPECT_EQ(*names, (std::vector<std::string>{"Node_Modules2", "readme.md", "store"}));
  // .gti is two edits from .git, near enough to be offered if the listing held it.
  EXPECT_EQ(read_failure_hints(f.paths, ".gti", false).find(".git,"), std::string::npos);
}

TEST(ReadFailureHints, CrowdedFolderGivesNoNames) {
  TestFolder f;
  f.mkdir("many");
  // Counting from 0 to 5000 makes 5001 files, one over the limit. f1 would be near f1x, so the
  // absent line of similar names shows that no list was used.
  for (int i = 0; i <= 5000; ++i) f.write("many/f" + std::to_string(i), "");
  EXPECT_EQ(names_for_hints(f.paths, "many"), std::nullopt);
  EXPECT_EQ(read_failure_hints(f.paths, "many/f1x", false),
            "\n- 가장 가까운 있는 폴더: " + f.paths.folder_text + "/many" + kNotFoundClose);
}

}  // namespace
}  // namespace orvo::files
