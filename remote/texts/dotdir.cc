/*
 * Decides which slash-separated paths under a dot-folder name a command or a skill, reads the
 * "---" header of such a file, and splits typed slash text. Paths and typed text meet in
 * is_valid_command_name, which leaves the character rules to is_valid_name_part. Headers have two
 * readers: read_frontmatter takes its lines from head_lines and keeps three fixed keys, while
 * parse_frontmatter walks the text itself and keeps unknown keys too. Both pass values through
 * unquote_value. No state is kept between calls, and refused input gives an empty optional, false
 * or a default Frontmatter.
 */
#include "remote/texts/dotdir.h"

#include <algorithm>

#include "base/utf8.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"

namespace remote::dotdir {
namespace {

// Entries must be in lower case, because is_reserved_name lowers only the name it is given.
constexpr std::array<std::string_view, 30> kReservedNames = {
    "plan",   "goal", "compact",  "압축", "new",    "clear",   "continue", "이어서",
    "undo",   "redo", "sessions", "list", "resume", "project", "projects", "model",
    "models", "mode", "here",     "vm",   "where",  "files",   "save",     "details",
    "update", "help", "quit",     "exit", "q",      "open"};

// Frontmatter keys in the order they are tested.
constexpr std::array<std::string_view, 7> kFrontmatterKeys = {
    "name",          "description", "paths", "mode", "argument-hint", "disable-model-invocation",
    "user-invocable"};

constexpr size_t kMaxNamePart = 64;

std::string_view trim_end(std::string_view s) {
  // White space is valid UTF-8, so its encoded length is what it takes up.
  while (!s.empty() && utf8::is_white_space(utf8::last(s)))
    s.remove_suffix(utf8::encode(utf8::last(s)).size());
  return s;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // `next` is a trial position; i moves on only once the character read through it proves to be
    // white space.
    size_t next = i;
    if (!utf8::is_white_space(utf8::next(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

// White space may follow the dashes but not precede them: "---  " passes, " ---" and "----" do
// not.
bool is_marker_line(std::string_view line) {
  return trim_end(line) == "---";
}

bool ends_with_md(std::string_view name) {
  return name.size() >= 3 && utf8::ascii_lower(name.substr(name.size() - 3)) == ".md";
}

// The command folders of one dot-folder; ".agents" has none.
bool is_command_folder(std::string_view dot_folder, std::string_view folder) {
  if (dot_folder == ".orvo" || dot_folder == ".claude") return folder == "commands";
  if (dot_folder == ".opencode") return folder == "commands" || folder == "command";
  if (dot_folder == ".codex") return folder == "prompts";
  return false;
}

bool is_skill_folder(std::string_view dot_folder, std::string_view folder) {
  return folder == "skills" || (dot_folder == ".opencode" && folder == "skill");
}

}  // namespace

std::optional<PathEntry> classify_path(std::string_view path) {
  const std::vector<std::string_view> parts = collect_split(path, '/');
  // Two parts are the least that lets parts[1] be read below.
  if (parts.size() < 2 || parts.size() > 7) return std::nullopt;
  for (std::string_view part : parts)
    if (part.empty() || part == "." || part == "..") return std::nullopt;
  const std::string_view dot_folder = parts[0];
  if (std::find(kDotFolders.begin(), kDotFolders.end(), dot_folder) == kDotFolders.end())
    return std::nullopt;
  const std::string_view last = parts.back();
  if (!ends_with_md(last)) return std::nullopt;
  const std::string_view stem = last.substr(0, last.size() - 3);

  // A skill is named after its folder, so ".claude/skills/pdf/SKILL.md" gives "pdf". This branch
  // returns either way, so a path under a skill folder is never tried as a command.
  if (is_skill_folder(dot_folder, parts[1])) {
    if (parts.size() != 4 || parts[3] != "SKILL.md" || !is_valid_name_part(parts[2]))
      return std::nullopt;
    return PathEntry{.is_skill = true, .name = std::string(parts[2])};
  }
  if (!is_command_folder(dot_folder, parts[1])) return std::nullopt;
  std::string name;
  if (parts.size() == 3) {
    name = stem;
  } else if (parts.size() == 4 && dot_folder != ".codex") {
    // One subfolder becomes the part before the colon; ".codex" prompts must lie directly in their
    // folder.
    name = std::string(parts[2]) + ":" + std::string(stem);
  } else {
    return std::nullopt;
  }
  // Checking the joined name refuses both the empty stem of ".md" and the dot in "my.tool.md".
  if (!is_valid_command_name(name)) return std::nullopt;
  return PathEntry{.is_skill = false, .name = std::move(name)};
}

bool is_valid_name_part(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8::next(text, i);
    const bool letter_or_digit = is_alphabetic(c) || is_numeric(c);
    if (count == 0 ? !letter_or_digit : !(letter_or_digit || c == '-' || c == '_')) return false;
    // Characters are counted, not bytes: 64 Hangul syllables pass although they take 192 bytes,
    // and a 65th fails.
    if (++count > kMaxNamePart) return false;
  }
  return count > 0;
}

// Empty pieces fail the part check, which refuses ":a", "a:" and "a::b". The number of parts is
// not limited here, so "a:b:c" passes.
bool is_valid_command_name(std::string_view text) {
  const std::vector<std::string_view> parts = collect_split(text, ':');
  return std::all_of(parts.begin(), parts.end(), is_valid_name_part);
}

bool is_reserved_name(std::string_view name) {
  const std::string lower = full_lower(name);
  return std::find(kReservedNames.begin(), kReservedNames.end(), lower) != kReservedNames.end();
}

// The key in the result points into the static table, but `rest` points into `line` and is valid
// only as long as that text.
std::optional<KeyLine> split_key_line(std::string_view line) {
  for (std::string_view key : kFrontmatterKeys) {
    if (!line.starts_with(key)) continue;
    size_t i = key.size();
    while (i < line.size()) {
      size_t next = i;
      const char32_t c = utf8::next(line, next);
      if (c == ':') return KeyLine{.key = key, .rest = line.substr(next)};
      // "namespace: x" starts with "name" and ends here at the 's'. Giving up without trying
      // further keys is right only while no key is a prefix of another; a longer key of that kind
      // would have to stand before the shorter one.
      if (!utf8::is_white_space(c)) return std::nullopt;
      i = next;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_frontmatter_line(std::string_view line) {
  return is_marker_line(line) || split_key_line(line).has_value();
}

std::string unquote_value(std::string_view value) {
  const std::string_view v = utf8::trim(value);
  // The size test keeps a lone quote character from serving as both the opening and the closing
  // one.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    const std::string_view inner = v.substr(1, v.size() - 2);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != '\\') {
        out += inner[i];
        continue;
      }
      if (++i == inner.size()) break;  // a trailing backslash is dropped
      // The escaped character is copied whole, even when it is not ASCII.
      size_t end = i;
      const char32_t c = utf8::next(inner, end);
      if (c == 'n') {
        out += '\n';
      } else if (c == 't') {
        out += '\t';
      } else {
        out.append(inner.substr(i, end - i));
      }
      // The loop adds one more, so i must stop on the last byte of the escaped character.
      i = end - 1;
    }
    return out;
  }
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
    const std::string_view inner = v.substr(1, v.size() - 2);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      // One quote is already copied, so the second of a doubled pair is skipped: it''s becomes
      // it's.
      if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
  }
  return std::string(v);
}

Frontmatter read_frontmatter(std::string_view head) {
  const std::vector<std::string_view> lines = head_lines(head, kHeadLines);
  if (lines.empty() || !is_marker_line(lines[0])) return {};
  const auto close = std::find_if(lines.begin() + 1, lines.end(), is_marker_line);
  if (close == lines.end()) return {};

  Frontmatter out;
  for (auto it = lines.begin() + 1; it != close; ++it) {
    const std::optional<KeyLine> kv = split_key_line(*it);
    if (!kv) continue;
    const std::string_view v = utf8::trim(kv->rest);
    // Block values ("> ..." or "| ...") are not read.
    if (v.empty() || v.front() == '>' || v.front() == '|') continue;
    // The second trim catches white space that was inside the quotes, so '  ' counts as empty.
    // Empty values are skipped before any assignment and so never clear an earlier one; otherwise
    // the last line with a key wins.
    const std::string s(utf8::trim(unquote_value(v)));
    if (s.empty()) continue;
    if (kv->key == "description") {
      out.description = s;
    } else if (kv->key == "argument-hint") {
      out.argument_hint = s;
    } else if (kv->key == "user-invocable") {
      out.hidden = utf8::ascii_lower(s) == "false";
    }
  }
  return out;
}

// The loop binds by reference because the returned view points into `fields`; it holds only while
// this object lives and its fields stay unchanged.
std::optional<std::string_view> ParsedFrontmatter::first(std::string_view key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return v;
  return std::nullopt;
}

std::optional<ParsedFrontmatter> parse_frontmatter(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // One line at `at`: its text without the line end, and where the next starts.
  const auto line_at = [&](size_t at) {
    size_t end = text.find('\n', at);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::pair(line, next);
  };
  if (text.empty()) return std::nullopt;
  auto [first_line, at] = line_at(0);
  if (!is_marker_line(first_line)) return std::nullopt;

  ParsedFrontmatter out;
  while (at < text.size()) {
    const auto [line, next] = line_at(at);
    // Moving on before the marker test makes `at` the start of the body when this line closes the
    // block.
    at = next;
    if (is_marker_line(line)) {
      out.body = std::string(text.substr(at));
      return out;
    }
    // Only the first colon splits, so "description: a: b" keeps "a: b" as its value.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = utf8::trim(line.substr(0, colon));
    if (key.empty()) continue;
    out.fields.emplace_back(std::string(key),
                            std::string(utf8::trim(unquote_value(line.substr(colon + 1)))));
  }
  // The text ended before a closing line, so the fields gathered so far are dropped.
  return std::nullopt;
}

// Reserved names are not refused here; a caller that cares must ask is_reserved_name.
std::optional<TypedCommand> parse_typed_command(std::string_view typed) {
  std::string_view rest = trim_start(typed);
  if (!rest.starts_with('/')) return std::nullopt;
  rest.remove_prefix(1);

  size_t end = 0;
  while (end < rest.size()) {
    size_t next = end;
    if (utf8::is_white_space(utf8::next(rest, next))) break;
    end = next;
  }
  const std::string_view name = rest.substr(0, end);
  if (name.find_first_of("./") != std::string_view::npos) return std::nullopt;
  // is_valid_command_name would accept "a:b:c", but typed names may have one colon at most,
  // matching the single subfolder level of classify_path.
  if (std::count(name.begin(), name.end(), ':') > 1) return std::nullopt;
  if (!is_valid_command_name(name)) return std::nullopt;
  return TypedCommand{.name = std::string(name),
                      .arguments = std::string(utf8::trim(rest.substr(end)))};
}

// The lines are views into `text`, which must outlive them.
std::vector<std::string_view> head_lines(std::string_view text, size_t limit) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size() && out.size() < limit) {
    size_t end = text.find('\n', start);
    const bool has_feed = end != std::string_view::npos;
    if (!has_feed) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (has_feed && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = has_feed ? end + 1 : text.size();
  }
  return out;
}

// Copies each piece, so the result does not depend on the lifetime of `text`.
std::vector<std::string> collect_items(std::string_view text, char sep) {
  std::vector<std::string> out;
  for (std::string_view piece : collect_split(text, sep)) out.emplace_back(piece);
  return out;
}

}  // namespace remote::dotdir
