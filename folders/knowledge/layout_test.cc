#include "folders/knowledge/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace remote::filesync {
namespace {

using Folders = std::set<std::string, std::less<>>;

TEST(KnowledgeLayout, ItemPathsDropEmptyPieces) {
  EXPECT_EQ(instruction_path("", "a.md"), "개발 지침/a.md");
  EXPECT_EQ(instruction_path("/team/", "a.md"), "개발 지침/team/a.md");
  EXPECT_EQ(instruction_path("x//y/", "sub/a.md"), "개발 지침/x/y/sub/a.md");
  EXPECT_EQ(skill_path("", "deploy", "SKILL.md"), "프로젝트 지식/deploy/SKILL.md");
  EXPECT_EQ(skill_path("ops/", "deploy", "refs/a.txt"), "프로젝트 지식/ops/deploy/refs/a.txt");
}

TEST(KnowledgeLayout, ClassifiesPaths) {
  const Folders known = {"프로젝트 지식/deploy", "프로젝트 지식/deploy/inner"};
  const struct {
    const char* path;
    std::optional<KnowledgePath> want;
  } cases[] = {
      {"개발 지침/Guide.MD", Instruction{"", "Guide.MD"}},
      {"개발 지침/a/b/c.markdown", Instruction{"a/b", "c.markdown"}},
      {"개발 지침/notes.txt", Instruction{"", "notes.txt"}},
      {"개발 지침/notes.json", std::nullopt},
      {"개발 지침/.hidden.md", std::nullopt},
      {"개발 지침//a.md", std::nullopt},
      {"개발 지침/.git/a.md", std::nullopt},
      {"개발 지침", std::nullopt},
      {"프로젝트 지식/SKILL.md", std::nullopt},
      {"프로젝트 지식/deploy/SKILL.md", Skill{"", "deploy"}},
      {"프로젝트 지식/ops/deploy/SKILL.md", Skill{"ops", "deploy"}},
      {"프로젝트 지식/deploy/skill.md", SkillFile{"프로젝트 지식/deploy", "skill.md"}},
      {"프로젝트 지식/deploy/refs/a.txt", SkillFile{"프로젝트 지식/deploy", "refs/a.txt"}},
      {"프로젝트 지식/deploy/inner/x.sh", SkillFile{"프로젝트 지식/deploy/inner", "x.sh"}},
      {"프로젝트 지식/other/x.sh", std::nullopt},
      {"docs/a.md", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_path(c.path, known), c.want) << c.path;
}

TEST(KnowledgeLayout, SkillFolderOfAMainFile) {
  EXPECT_EQ(skill_folder_of("프로젝트 지식/a/b/SKILL.md"), "프로젝트 지식/a/b");
  EXPECT_EQ(skill_folder_of("프로젝트 지식/SKILL.md"), std::nullopt);
  EXPECT_EQ(skill_folder_of("프로젝트 지식/a/skill.md"), std::nullopt);
  EXPECT_EQ(skill_folder_of("개발 지침/a/SKILL.md"), std::nullopt);
  EXPECT_TRUE(is_knowledge_path("프로젝트 지식/a"));
  EXPECT_FALSE(is_knowledge_path("프로젝트 지식x/a"));
}

TEST(KnowledgeLayout, ConflictCopies) {
  EXPECT_EQ(conflict_copy_name("개발 지침/a.md", 7), "개발 지침/a.conflict-v7.md");
  EXPECT_EQ(conflict_copy_name(".env", 7), ".env.conflict-v7");
  EXPECT_EQ(conflict_copy_name("x/a.tar.gz", 12), "x/a.tar.conflict-v12.gz");
  EXPECT_EQ(conflict_copy_name("x/Makefile", -1), "x/Makefile.conflict-v-1");
  EXPECT_TRUE(is_conflict_copy("개발 지침/a.conflict-v7.md"));
  EXPECT_TRUE(is_conflict_copy(conflict_copy_name("프로젝트 지식/s/run.sh", 0)));
  EXPECT_FALSE(is_conflict_copy("개발 지침/a.conflict-vx.md"));
  EXPECT_FALSE(is_conflict_copy("개발 지침/a.conflict-v"));
  EXPECT_FALSE(is_conflict_copy("x.conflict-v1/a.md"));  // only the last piece counts
}

TEST(KnowledgeLayout, NormalisesInstructionText) {
  EXPECT_EQ(normalize_instruction_text("\n\n\n"), "\n");
  EXPECT_EQ(normalize_instruction_text(""), "\n");
  EXPECT_EQ(normalize_instruction_text("\r\n  indented\t \u3000\r\n\r\n"), "  indented\n");
}

TEST(KnowledgeLayout, ReadsASkillMainFile) {
  const SkillText full = parse_skill_file(
      "---\nname:  deploy \ndescription: \"\"\nname: other\n---\n\n  Steps\n\n  \n");
  EXPECT_EQ(full.name, "deploy");
  EXPECT_EQ(full.description, std::nullopt);
  EXPECT_EQ(full.body, "  Steps");

  const SkillText bare = parse_skill_file("\n  just text \n");
  EXPECT_EQ(bare.name, std::nullopt);
  EXPECT_EQ(bare.body, "just text");
}

TEST(KnowledgeLayout, ComposesASkillMainFileThatReadsBack) {
  const std::string text = compose_skill_file("say \"hi\"\\", "", "Body\n  \n");
  EXPECT_EQ(text, "---\nname: \"say \\\"hi\\\"\\\\\"\ndescription: \"\"\n---\n\nBody\n");
  EXPECT_EQ(quote_value("a\tb\nc\rd"), "\"a\\tb\\nc\rd\"");

  const SkillText back = parse_skill_file(compose_skill_file("n\tx", "two\nlines", "B"));
  EXPECT_EQ(back.name, "n\tx");
  EXPECT_EQ(back.description, "two\nlines");
  EXPECT_EQ(back.body, "B");
}

}  // namespace
}  // namespace remote::filesync
