// Text rules of the agent dot-folders (".orvo", ".claude", ".opencode",
// ".agents", ".codex"): which relative paths are custom commands or skills and
// under what names, name validity and reserved names, the frontmatter header
// of a command or skill file, the lines the dot-folder scan reports, and the
// split of a typed "/name args" line. Every function is pure: no file is read.
//   classify_path          ".claude/commands/git/push.md" -> command "git:push"
//   is_valid_name_part     1..64 letters/digits/'-'/'_', first a letter or digit
//   is_valid_command_name  name parts joined by single ':'
//   is_reserved_name       the chat's own slash words (compared lower-cased)
//   read_frontmatter       description, argument-hint and user-invocable of a
//                          "---" header within the first 40 lines
//   parse_frontmatter      every "key: value" field of a whole "---" header,
//                          and the text after it
//   is_frontmatter_line    "---" or a line that starts with a frontmatter key
//   split_key_line         key and the untrimmed text after its ':'
//   unquote_value          "..." with backslash escapes, '...' with '' doubled
//   parse_typed_command    "  /review  a b " -> ("review", "a b")
//   head_lines             a text's first lines (LF, CRLF; no line after a
//                          final LF)
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote::dotdir {

// The dot-folders in the order they are searched; the first one wins.
inline constexpr std::array<std::string_view, 5> kDotFolders = {".orvo", ".claude", ".opencode",
                                                                ".agents", ".codex"};

// Lines of a file examined for frontmatter.
inline constexpr size_t kHeadLines = 40;

struct PathEntry {
  bool is_skill = false;
  std::string name;  // letter case as in the path
};

std::optional<PathEntry> classify_path(std::string_view path);

bool is_valid_name_part(std::string_view text);
bool is_valid_command_name(std::string_view text);
bool is_reserved_name(std::string_view name);

struct Frontmatter {
  std::optional<std::string> description;
  std::optional<std::string> argument_hint;
  bool hidden = false;  // "user-invocable: false"
};

Frontmatter read_frontmatter(std::string_view head);

// A "---" header read whole: leading byte-order marks are passed over, the
// first line must read "---" (trailing white space allowed) and a later line
// must close the block the same way. Fields are the block's lines that hold a
// ':' after a non-empty key, in file order, each value trimmed and unquoted;
// the body is everything after the closing line. None without such a block.
struct ParsedFrontmatter {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  // The value of the first field with this key.
  std::optional<std::string_view> first(std::string_view key) const;
};
std::optional<ParsedFrontmatter> parse_frontmatter(std::string_view text);

bool is_frontmatter_line(std::string_view line);

struct KeyLine {
  std::string_view key;
  std::string_view rest;  // everything after the colon, untrimmed
};

std::optional<KeyLine> split_key_line(std::string_view line);
std::string unquote_value(std::string_view value);

struct TypedCommand {
  std::string name;  // letter case as typed
  std::string arguments;
};

std::optional<TypedCommand> parse_typed_command(std::string_view typed);

// At most `limit` lines of the text, split at line feeds with one carriage
// return before a line feed removed; a last line without a line feed counts,
// and nothing follows a final line feed.
std::vector<std::string_view> head_lines(std::string_view text, size_t limit);

// A text split at one character, empty pieces kept.
std::vector<std::string> collect_items(std::string_view text, char sep);

}  // namespace remote::dotdir
