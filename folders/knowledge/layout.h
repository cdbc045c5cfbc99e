// Where the knowledge sync keeps a namespace's items in a work folder, and the
// text forms of its files. Instructions are text files under "개발 지침";
// skills are folders under "프로젝트 지식" holding a "SKILL.md" and any other
// files. Paths are relative, '/'-separated and compared byte by byte.
//
//   instruction_path("a/", "b.md")          "개발 지침/a/b.md"
//   skill_path("", "deploy", "SKILL.md")    "프로젝트 지식/deploy/SKILL.md"
//   classify_path(path, skill_folders)      what a local path is to the sync
//   skill_folder_of(".../x/SKILL.md")       ".../x" when under "프로젝트 지식/"
//   conflict_copy_name("a.md", 7)           "a.conflict-v7.md"
//   is_conflict_copy(path)                  ".conflict-v" then a digit in the name
//   normalize_instruction_text(text)        no line breaks around, no trailing
//                                           blanks, one final LF
//   parse_skill_file / compose_skill_file   "SKILL.md" with a name and
//                                           description header
// Every function is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace remote::filesync {

inline constexpr std::string_view kInstructionFolder = "개발 지침";
inline constexpr std::string_view kSkillFolder = "프로젝트 지식";
inline constexpr std::string_view kSkillMain = "SKILL.md";

// Each text split at '/', empty pieces dropped, all pieces joined with '/'.
std::string instruction_path(std::string_view folder, std::string_view name);
std::string skill_path(std::string_view folder, std::string_view skill, std::string_view file);

// A text file under "개발 지침": the folders between it and the file, and the
// file's name.
struct Instruction {
  std::string folder;
  std::string name;
  friend bool operator==(const Instruction&, const Instruction&) = default;
};
// A skill's "SKILL.md": the folders between "프로젝트 지식" and the skill's
// folder, and that folder's name.
struct Skill {
  std::string folder;
  std::string name;
  friend bool operator==(const Skill&, const Skill&) = default;
};
// Another file inside a known skill folder: that folder's path and the rest.
struct SkillFile {
  std::string skill;
  std::string file;
  friend bool operator==(const SkillFile&, const SkillFile&) = default;
};
using KnowledgePath = std::variant<Instruction, Skill, SkillFile>;

// `skill_folders` holds the known skill folder paths; of nested known
// folders the deepest owns a file.
std::optional<KnowledgePath> classify_path(std::string_view path,
                                           const std::set<std::string, std::less<>>& skill_folders);
std::optional<std::string> skill_folder_of(std::string_view path);
bool is_knowledge_path(std::string_view path);

std::string conflict_copy_name(std::string_view path, int32_t rev);
bool is_conflict_copy(std::string_view path);

std::string normalize_instruction_text(std::string_view text);

struct SkillText {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::string body;
};
SkillText parse_skill_file(std::string_view text);
std::string compose_skill_file(std::string_view name, std::string_view description,
                               std::string_view body);
// A double-quoted value: '"' '\' TAB LF escaped with a backslash, the rest as is.
std::string quote_value(std::string_view text);

}  // namespace remote::filesync
