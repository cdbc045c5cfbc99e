// Which paths below a folder are left alone: the ".gitignore" files, loaded
// folder by folder on demand, and two built-in lists (folder names always
// skipped, junk file names).
//   IgnoreRules rules = new_ignore_rules(root);
//   load_along_path(rules, "src/gen/a.c");          root, src and src/gen
//   if (is_ignored(rules, "src/gen/a.c", false)) ...
// Paths are relative to the root, '/'-separated, without a leading '/';
// matching is exact and case-sensitive. Nothing here fails: a ".gitignore"
// that cannot be used adds no rule. A rule set is used by one thread at a time.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace snapshot::ignore {

struct CompiledRule;

// One pattern line of one ".gitignore".
struct IgnoreRule {
  std::string base;       // the file's folder relative to the root; "" for the root's own
  std::string pattern;    // without the marks and the leading and trailing '/'
  bool negate = false;    // "!": a match keeps the path
  bool dir_only = false;  // trailing '/': matches folders only
  bool anchored = false;  // holds a '/': matched from the base, not at any depth
  // The pattern read once, by parse_ignore_text; a rule without it is read
  // again at each use. Not part of what makes two rules equal.
  std::shared_ptr<const CompiledRule> compiled = nullptr;

  friend bool operator==(const IgnoreRule& a, const IgnoreRule& b) {
    return a.base == b.base && a.pattern == b.pattern && a.negate == b.negate &&
           a.dir_only == b.dir_only && a.anchored == b.anchored;
  }
};

struct IgnoreRules {
  std::string root;
  std::vector<IgnoreRule> rules;  // outer files before inner ones
  std::set<std::string> loaded;   // folders whose ".gitignore" was considered
};

enum class IgnoreVerdict { NoMatch, Ignored, Kept };

// ".gitignore" files larger than this are not read.
inline constexpr size_t kMaxIgnoreFileBytes = 1 << 20;

IgnoreRules new_ignore_rules(std::string root);

// Reads the ".gitignore" of a folder (a full path) into the set, after those
// of the folders above it; each folder once. Folders above the root are only
// marked. A file that is missing, a link, a folder, larger than 1 MiB,
// unreadable or not UTF-8 adds nothing.
void load_gitignore(IgnoreRules& rules, const std::string& folder);

// Loads the root and every folder on the way to the relative path (all its
// components but the last).
void load_along_path(IgnoreRules& rules, std::string_view path);

// The rules of one ".gitignore" text whose folder is `base`.
std::vector<IgnoreRule> parse_ignore_text(std::string_view base, std::string_view text);

// The verdict of the rules loaded so far: the last matching rule decides.
IgnoreVerdict rule_verdict(const IgnoreRules& rules, std::string_view path, bool is_dir);

// The full test, component by component: a folder on the way, or the path
// itself, that the rules ignore; or, where no rule speaks, a folder with an
// always-skipped name or a junk file name. Reads no file.
bool is_ignored(const IgnoreRules& rules, std::string_view path, bool is_dir);

// "node_modules", "build", ".git" and the other always-skipped folder names.
bool is_skipped_dir_name(std::string_view name);

// True when the last component is ".DS_Store", "Thumbs.db", or ends with
// ".swp", ".swo", ".pyc" or ".log".
bool is_junk_file_name(std::string_view path);

}  // namespace snapshot::ignore
