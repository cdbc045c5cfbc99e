/*
 * Defines how knowledge items map to paths and texts in the work folder. Paths are built from an
 * item's folder and name and classified back into instruction, skill or file inside a skill;
 * conflict copies get names that can be recognized later. Skill texts are composed with front
 * matter and parsed again, and instruction texts are brought into one form. The functions keep no
 * state: the known skill folders are passed in by the caller.
 */
#include "folders/knowledge/layout.h"

#include <initializer_list>
#include <vector>

#include "base/utf8.h"
#include "remote/shell/text_lists.h"
#include "remote/texts/dotdir.h"

namespace remote::filesync {
namespace {

// Empty pieces vanish, so an empty folder or a doubled "/" leaves no gap: "프로젝트 지식", "", "s" and
// "SKILL.md" give "프로젝트 지식/s/SKILL.md". Pieces such as ".." are kept.
std::string join_pieces(std::initializer_list<std::string_view> texts) {
  std::string out;
  for (std::string_view text : texts) {
    for (std::string_view piece : collect_split(text, '/')) {
      if (piece.empty()) continue;
      if (!out.empty()) out += '/';
      out += piece;
    }
  }
  return out;
}

// Joins the pieces from `from` up to but not including `to`; equal bounds give an empty text.
std::string join_range(const std::vector<std::string_view>& pieces, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '/';
    out += pieces[i];
  }
  return out;
}

bool has_text_extension(std::string_view name) {
  const std::string lower = utf8::ascii_lower(name);
  return lower.ends_with(".md") || lower.ends_with(".markdown") || lower.ends_with(".txt");
}

// Takes off line breaks only, so the indentation of a first line survives.
std::string_view trim_line_breaks(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A value of nothing but white space counts as absent, which lets callers fall back to a default.
std::optional<std::string> non_empty_trimmed(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view v = utf8::trim(*value);
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::string instruction_path(std::string_view folder, std::string_view name) {
  return join_pieces({kInstructionFolder, folder, name});
}

std::string skill_path(std::string_view folder, std::string_view skill, std::string_view file) {
  return join_pieces({kSkillFolder, folder, skill, file});
}

std::optional<KnowledgePath> classify_path(
    std::string_view path, const std::set<std::string, std::less<>>& skill_folders) {
  const std::vector<std::string_view> pieces = collect_split(path, '/');
  if (pieces.size() < 2) return std::nullopt;
  // The leading dot rules out hidden names as well as "." and "..".
  for (std::string_view piece : pieces)
    if (piece.empty() || piece.front() == '.') return std::nullopt;
  const size_t n = pieces.size();

  if (pieces[0] == kInstructionFolder) {
    if (!has_text_extension(pieces.back())) return std::nullopt;
    // "개발 지침/x/y/a.md" gives folder "x/y" and name "a.md".
    return Instruction{.folder = join_range(pieces, 1, n - 1), .name = std::string(pieces.back())};
  }
  // A skill path needs at least the top folder, the skill and a file.
  if (pieces[0] != kSkillFolder || n < 3) return std::nullopt;
  if (pieces.back() == kSkillMain)
    return Skill{.folder = join_range(pieces, 1, n - 2), .name = std::string(pieces[n - 2])};
  // Tries the deepest folder first, so a file belongs to the nearest known skill. For "프로젝트
  // 지식/deploy/refs/a.txt" it tries ".../deploy/refs", then ".../deploy", and the file is
  // "refs/a.txt". Stopping at 2 keeps the top folder itself from counting as a skill.
  for (size_t j = n - 1; j >= 2; --j) {
    std::string candidate = join_range(pieces, 0, j);
    if (skill_folders.contains(candidate))
      return SkillFile{.skill = std::move(candidate), .file = join_range(pieces, j, n)};
  }
  return std::nullopt;
}

std::optional<std::string> skill_folder_of(std::string_view path) {
  const std::string suffix = "/" + std::string(kSkillMain);
  if (!path.ends_with(suffix)) return std::nullopt;
  const std::string_view folder = path.substr(0, path.size() - suffix.size());
  // Refuses a SKILL.md directly in the top folder, since no "/" and skill name follow it there.
  if (!is_knowledge_path(folder)) return std::nullopt;
  return std::string(folder);
}

bool is_knowledge_path(std::string_view path) {
  // The "/" is required, so a folder whose name merely begins the same does not match.
  return path.starts_with(kSkillFolder) && path.substr(kSkillFolder.size()).starts_with('/');
}

std::string conflict_copy_name(std::string_view path, int32_t rev) {
  const size_t slash = path.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  std::string renamed;
  // The mark goes before the last extension: "a.tar.gz" at rev 3 becomes "a.tar.conflict-v3.gz". A
  // name whose only dot comes first, like ".env", has no extension and gets the mark at its end.
  if (dot != std::string_view::npos && dot != 0) {
    renamed = std::string(name.substr(0, dot)) + ".conflict-v" + std::to_string(rev) + "." +
              std::string(name.substr(dot + 1));
  } else {
    renamed = std::string(name) + ".conflict-v" + std::to_string(rev);
  }
  if (folder.empty()) return renamed;
  return std::string(folder) + "/" + renamed;
}

bool is_conflict_copy(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view kMark = ".conflict-v";
  const size_t at = name.find(kMark);
  // The second test makes sure a character follows the mark before it is read.
  if (at == std::string_view::npos || at + kMark.size() >= name.size()) return false;
  const char c = name[at + kMark.size()];
  // A digit must follow, so "a.conflict-v7.md" matches and "a.conflict-version.md" does not.
  return c >= '0' && c <= '9';
}

// Applying it twice changes nothing more. Empty input becomes a single line break.
std::string normalize_instruction_text(std::string_view text) {
  std::string out(utf8::trim_end(trim_line_breaks(text)));
  out += '\n';
  return out;
}

SkillText parse_skill_file(std::string_view text) {
  const std::optional<dotdir::ParsedFrontmatter> fm = dotdir::parse_frontmatter(text);
  // Without front matter the whole text is the body, trimmed at both ends; with it, the body keeps
  // the spaces that open its first line.
  if (!fm)
    return SkillText{
        .name = std::nullopt, .description = std::nullopt, .body = std::string(utf8::trim(text))};
  return SkillText{
      .name = non_empty_trimmed(fm->first("name")),
      .description = non_empty_trimmed(fm->first("description")),
      .body = std::string(utf8::trim_end(trim_line_breaks(fm->body))),
  };
}

std::string compose_skill_file(std::string_view name, std::string_view description,
                               std::string_view body) {
  std::string out = "---\nname: ";
  out += quote_value(name);
  out += "\ndescription: ";
  out += quote_value(description);
  // The blank line and the final line break added here are what `parse_skill_file` strips, so they
  // do not pile up over repeated syncs.
  out += "\n---\n\n";
  out += utf8::trim_end(body);
  out += '\n';
  return out;
}

std::string quote_value(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A quote or line break left bare would end the value early, and a bare backslash would be
    // read as an escape. Bytes not listed, UTF-8 text included, pass unchanged.
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace remote::filesync
