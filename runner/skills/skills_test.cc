#include "runner/skills/skills.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "remote/texts/secret_names.h"
#include "testing/process.h"

namespace orvo::skills {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::TempDir;

std::vector<std::string> walk(const TempDir& dir, const std::string& name) {
  std::vector<std::string> out;
  collect_markdown_files(fs::path(dir.path()) / name, name, 1, out);
  return out;
}

std::vector<std::string> scan_all(const TempDir& dir, uint64_t max) {
  return scan_dot_folders(dir.path(), {".orvo", ".claude", ".opencode", ".agents", ".codex"}, max);
}

std::vector<std::string> names_of(const std::vector<DotEntry>& entries) {
  std::vector<std::string> out;
  for (const DotEntry& e : entries) out.push_back(e.name + " " + e.source);
  return out;
}

TEST(SkillsWalk, LevelsNamesAndWhatIsLeftOut) {
  TempDir dir;
  dir.write(".claude/a/b/c/d/e/x.md", "");    // level 6 folder: seen
  dir.write(".claude/a/b/c/d/e/f/x.md", "");  // level 7 folder: not seen
  dir.write(".claude/.md", "");
  dir.write(".claude/X.MD", "");
  dir.write(".claude/notes.txt", "");
  dir.write(".claude/credentials.md", "");
  dir.write(".claude/.ssh/keys.md", "");
  dir.write(".claude/\xff.md", "");
  dir.write("outside.md", "");
  ASSERT_TRUE(remote::is_secret_file(".claude/credentials.md"));
  ASSERT_TRUE(remote::is_secret_file(".claude/.ssh"));
  fs::create_symlink(dir.file("outside.md"), dir.file(".claude/link.md"));
  fs::create_directory_symlink(dir.file(".claude/a"), dir.file(".claude/linked"));
  ASSERT_EQ(mkfifo(dir.file(".claude/pipe.md").c_str(), 0600), 0);

  EXPECT_THAT(walk(dir, ".claude"), ElementsAre(".claude/X.MD", ".claude/a/b/c/d/e/x.md"));
}

TEST(SkillsWalk, StopsAtThreeHundredPathsInWalkOrder) {
  TempDir dir;
  // "a" sorts before "a.md" as an entry name, so the walk fills its 300 paths
  // inside a/ and never reaches a.md, although a.md is the byte-wise smallest
  // path of the folder.
  for (int i = 0; i < 300; ++i) dir.write(".claude/a/" + std::to_string(1000 + i) + ".md", "");
  dir.write(".claude/a.md", "");
  const std::vector<std::string> paths = walk(dir, ".claude");
  ASSERT_EQ(paths.size(), 300u);
  EXPECT_EQ(paths.front(), ".claude/a/1000.md");
  EXPECT_EQ(paths.back(), ".claude/a/1299.md");

  const std::vector<std::string> lines = scan_all(dir, 1);
  EXPECT_THAT(lines, ElementsAre("T\t.claude", "F\t.claude/a/1000.md"));
}

TEST(SkillsScan, LinesForFoldersFilesAndFrontmatter) {
  TempDir dir;
  dir.write(".orvo/commands/b.md", "no header\n");
  dir.write(".orvo/commands/a.md",
            "---  \r\n"
            "description: Review\tit\r\n"
            "  ---\r\n"
            "---\r\n"
            "body\r\n"
            "argument-hint: [x]");
  dir.write(".codex", "a file, not a folder");
  fs::create_directories(dir.file("real"));
  dir.write("real/commands/x.md", "---\n");
  fs::create_directory_symlink(dir.file("real"), dir.file(".claude"));
  fs::create_directories(dir.file(".agents"));

  EXPECT_THAT(
      scan_all(dir, 300),
      ElementsAre("T\t.orvo", "F\t.orvo/commands/a.md", "H\t.orvo/commands/a.md\t1\t---  ",
                  "H\t.orvo/commands/a.md\t2\tdescription: Review\tit",
                  "H\t.orvo/commands/a.md\t4\t---", "H\t.orvo/commands/a.md\t6\targument-hint: [x]",
                  "F\t.orvo/commands/b.md", "T\t.agents"));
  EXPECT_THAT(scan_all(dir, 0), ElementsAre("T\t.orvo", "T\t.agents"));
  EXPECT_THAT(scan_dot_folders(dir.path(), {".agents", ".orvo"}, 1),
              ElementsAre("T\t.agents", "T\t.orvo", "F\t.orvo/commands/a.md",
                          "H\t.orvo/commands/a.md\t1\t---  ",
                          "H\t.orvo/commands/a.md\t2\tdescription: Review\tit",
                          "H\t.orvo/commands/a.md\t4\t---",
                          "H\t.orvo/commands/a.md\t6\targument-hint: [x]"));
}

TEST(SkillsScan, OnlyFortyLinesAreExamined) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 41; ++i) text += "name: n" + std::to_string(i) + "\n";
  dir.write(".agents/skills/s/SKILL.md", text);
  const std::vector<std::string> lines = scan_all(dir, 300);
  ASSERT_EQ(lines.size(), 2u + 40u);
  EXPECT_EQ(lines.back(), "H\t.agents/skills/s/SKILL.md\t40\tname: n40");
}

TEST(SkillsScan, LongLinesAreMaskedThenCut) {
  TempDir dir;
  const std::string key = "AKIAIOSFODNN7EXAMPLE";
  // The key straddles the 300th character: cut first, its head would leave
  // unmasked.
  const std::string straddling = "description: " + std::string(276, 'x') + " " + key + " tail";
  const std::string long_line = "name: 가" + std::string(393, 'y');  // 400 characters
  dir.write(".claude/commands/k.md", straddling + "\n" + long_line + "\n");
  const std::vector<std::string> lines = scan_all(dir, 300);
  ASSERT_EQ(lines.size(), 4u);
  const std::string prefix = "H\t.claude/commands/k.md\t1\t";
  ASSERT_TRUE(lines[2].starts_with(prefix));
  const std::string masked = lines[2].substr(prefix.size());
  EXPECT_EQ(masked.find("AKIA"), std::string::npos);
  EXPECT_EQ(masked,
            ("description: " + std::string(276, 'x') + " [MASKED:aws_key] tail").substr(0, 300));
  EXPECT_EQ(lines[3], "H\t.claude/commands/k.md\t2\tname: 가" + std::string(293, 'y'));
}

TEST(SkillsScan, NoDotFoldersGivesNothing) {
  TempDir dir;
  dir.write("README.md", "description: x\n");
  EXPECT_THAT(scan_all(dir, 300), IsEmpty());
  EXPECT_THAT(load_dot_folders(dir.path()), IsEmpty());
  EXPECT_EQ(list_text(load_dot_folders(dir.path())), "");
}

TEST(SkillsHeadText, CutsAtTheLimitAndSkipsNonRegularFiles) {
  TempDir dir;
  // 4095 bytes, then a three-byte character cut after its first byte.
  dir.write("big.md", std::string(4095, 'a') + "가나");
  const std::string head = read_head_text(dir.file("big.md"));
  EXPECT_EQ(head, std::string(4095, 'a') + "\xEF\xBF\xBD");
  dir.write("bad.md", "a\xE0\x80z\xF0\x9F\x98");
  EXPECT_EQ(read_head_text(dir.file("bad.md")), "a\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD");
  EXPECT_EQ(read_head_text(dir.file("missing.md")), "");

  // A FIFO without a writer would block an ordinary open forever.
  ASSERT_EQ(mkfifo(dir.file("pipe.md").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_head_text(dir.file("pipe.md")), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SkillsLoad, FirstFolderWinsAndNamesCompareLowerCased) {
  TempDir dir;
  dir.write(".orvo/commands/deploy.md", "---\ndescription: orvo deploy\n---\n");
  dir.write(".claude/commands/deploy.md", "---\ndescription: claude deploy\n---\n");
  dir.write(".claude/commands/Review.md", "");
  dir.write(".codex/prompts/review.md", "");
  dir.write(".opencode/command/git/push.md", "");
  dir.write(".orvo/commands/help.md", "");
  dir.write(".orvo/commands/HELP.md", "");
  dir.write(".claude/commands/zeta.md", "");
  dir.write(".claude/commands/Alpha.md", "");
  dir.write(".claude/commands/bad.name.md", "");
  dir.write(".agents/skills/pdf/SKILL.md", "");

  const std::vector<DotEntry> entries = load_dot_folders(dir.path());
  EXPECT_THAT(names_of(entries), ElementsAre("Alpha .claude", "deploy .orvo", "git:push .opencode",
                                             "pdf .agents", "Review .claude", "zeta .claude"));
  EXPECT_EQ(entries[1].description, "orvo deploy");
  EXPECT_TRUE(entries[3].is_skill);
  EXPECT_FALSE(entries[1].is_skill);
}

TEST(SkillsLoad, SkillsHideCommandsUnlessHidden) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> listed;
  } cases[] = {
      {"skill hides command",
       {{".claude/skills/deploy/SKILL.md", ""}, {".claude/commands/deploy.md", ""}},
       {"deploy skill"}},
      {"hidden skill hides nothing",
       {{".claude/skills/deploy/SKILL.md", "---\nuser-invocable: false\n---\n"},
        {".orvo/commands/Deploy.md", ""}},
       {"Deploy command"}},
      {"hidden first skill keeps the later one out",
       {{".orvo/skills/deploy/SKILL.md", "---\nuser-invocable: FALSE\n---\n"},
        {".claude/skills/deploy/SKILL.md", ""}},
       {}},
      {"not hidden by another value",
       {{".codex/skills/deploy/SKILL.md", "---\nuser-invocable: no\n---\n"}},
       {"deploy skill"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [path, text] : c.files) dir.write(path, text);
    std::vector<std::string> got;
    for (const DotEntry& e : load_dot_folders(dir.path()))
      got.push_back(e.name + (e.is_skill ? " skill" : " command"));
    EXPECT_EQ(got, c.listed);
  }
}

TEST(SkillsSummary, OneLineOfEightyColumns) {
  EXPECT_EQ(one_line_summary("  Run \t the\n tests  "), "Run the tests");
  EXPECT_EQ(one_line_summary(""), "");
  EXPECT_EQ(one_line_summary("a\x1b[31m"), "a\\u{001B}[31m");
  const std::string cut = one_line_summary(std::string(50, 'a') + "  \t" + std::string(50, 'b'));
  EXPECT_EQ(cut, std::string(50, 'a') + " " + std::string(28, 'b') + "…");
  std::string wide;
  for (int i = 0; i < 50; ++i) wide += "가";
  EXPECT_EQ(one_line_summary(wide), wide.substr(0, 39 * 3) + "…");
}

TEST(SkillsLabels, LinesAndListText) {
  const std::vector<DotEntry> entries = {
      {.name = "test",
       .description = "Run tests",
       .argument_hint = "[pattern]",
       .source = ".claude",
       .is_skill = false},
      {.name = "pdf",
       .description = "",
       .argument_hint = "",
       .source = ".agents",
       .is_skill = true},
      {.name = "fix",
       .description = "",
       .argument_hint = "<file>",
       .source = ".orvo",
       .is_skill = false},
  };
  EXPECT_THAT(kind_labels(entries),
              ElementsAre("  /test Run tests · [pattern] (.claude)", "  /pdf 저장소 스킬 (.agents)",
                          "  /fix 저장소 명령 · <file> (.orvo)"));
  EXPECT_EQ(list_text(entries),
            "  /test Run tests · [pattern] (.claude)\n  /pdf 저장소 스킬 (.agents)\n"
            "  /fix 저장소 명령 · <file> (.orvo)");
  EXPECT_EQ(list_text({}), "");
}

TEST(SkillsExpand, TypedCommandsWithAndWithoutFolder) {
  TempDir dir;
  dir.write(".claude/commands/review.md", "");
  dir.write(".claude/skills/pdf/SKILL.md", "");
  dir.write(".claude/skills/quiet-skill/SKILL.md", "---\nuser-invocable: false\n---\n");
  const std::optional<fs::path> folder = fs::path(dir.path());
  const struct {
    const char* typed;
    bool without_folder;
    bool with_folder;
  } cases[] = {
      {"/anything", true, false},     {"/help", false, false},   {"/HELP", false, false},
      {"/a.b", false, false},         {"/", false, false},       {"review", false, false},
      {"/Review please", true, true}, {"/reviews", true, false}, {"  /PDF x.pdf", true, true},
      {"/quiet-skill", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(expand_command(c.typed, std::nullopt), c.without_folder);
    EXPECT_EQ(expand_command(c.typed, folder), c.with_folder);
  }
}

}  // namespace
}  // namespace orvo::skills
