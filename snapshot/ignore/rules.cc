#include "snapshot/ignore/rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <variant>

#include "base/utf8.h"
#include "snapshot/disk.h"
#include "snapshot/ignore/glob.h"

namespace snapshot::ignore {
namespace {

constexpr std::string_view kSkippedDirNames[] = {
    "node_modules",  "bower_components",
    ".pnpm-store",   "vendor",
    ".npm",          "dist",
    "build",         "out",
    ".next",         "target",
    "bin",           "obj",
    ".git",          ".svn",
    ".hg",           ".vscode",
    ".idea",         ".turbo",
    ".output",       "desktop",
    ".sst",          ".cache",
    ".webkit-cache", "__pycache__",
    ".pytest_cache", "mypy_cache",
    ".history",      ".gradle",
    "tmp",           "logs",
    "temp",          "coverage",
    ".nyc_output",
};

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    const size_t slash = path.find('/', from);
    out.push_back(path.substr(from, slash - from));
    if (slash == std::string_view::npos) return out;
    from = slash + 1;
  }
}

}  // namespace

struct CompiledRule {
  explicit CompiledRule(const IgnoreRule& rule)
      : base_parts(rule.base.empty() ? 0
                                     : static_cast<size_t>(std::ranges::count(rule.base, '/')) + 1),
        glob(rule.anchored
                 ? std::variant<Glob, PathGlob>(std::in_place_type<PathGlob>, split(rule.pattern))
                 : std::variant<Glob, PathGlob>(std::in_place_type<Glob>, rule.pattern)) {}

  size_t base_parts;
  std::variant<Glob, PathGlob> glob;  // one component at any depth, or a path from the base
};

namespace {

// A folder path without trailing separators ("/" stays).
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string parent_of(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return folder.substr(0, slash);
}

// The folder's path relative to the root, its components made valid text
// and joined with '/'; false when the folder is not the root or inside it.
bool relative_to_root(const std::string& root, const std::string& folder, std::string& base) {
  if (root.starts_with('/') != folder.starts_with('/')) return false;
  const auto non_empty = [](std::string_view c) { return !c.empty(); };
  std::vector<std::string_view> r;
  std::ranges::copy_if(split(root), std::back_inserter(r), non_empty);
  std::vector<std::string_view> f;
  std::ranges::copy_if(split(folder), std::back_inserter(f), non_empty);
  if (f.size() < r.size() || !std::equal(r.begin(), r.end(), f.begin())) return false;
  base.clear();
  for (size_t i = r.size(); i < f.size(); ++i) {
    if (!base.empty()) base += '/';
    base += utf8::make_valid(f[i]);
  }
  return true;
}

// Removes trailing spaces that no backslash escapes.
std::string_view trim_trailing_spaces(std::string_view line) {
  while (line.ends_with(' ')) {
    size_t backslashes = 0;
    for (size_t k = line.size() - 1; k > 0 && line[k - 1] == '\\'; --k) ++backslashes;
    if (backslashes % 2 == 1) break;
    line.remove_suffix(1);
  }
  return line;
}

// The rules against one path, a component at a time. What each rule has
// seen of the components so far is kept, so each longer prefix costs one
// component per rule, and the path is split and decoded once.
class Walk {
 public:
  Walk(const IgnoreRules& rules, std::string_view path) : path_(path) {
    size_t missing = 0;
    for (const IgnoreRule& rule : rules.rules) missing += rule.compiled ? 0 : 1;
    own_.reserve(missing);  // pointers into it stay put
    size_t flags = 0;
    tracks_.reserve(rules.rules.size());
    for (const IgnoreRule& rule : rules.rules) {
      const CompiledRule* c = rule.compiled.get();
      if (!c) c = &own_.emplace_back(rule);
      Track t{&rule, c, c->base_parts, flags};
      // The rule speaks only below its folder.
      t.done =
          !rule.base.empty() && (path.size() <= rule.base.size() || !path.starts_with(rule.base) ||
                                 path[rule.base.size()] != '/');
      if (const auto* whole = std::get_if<PathGlob>(&c->glob)) flags += whole->state_size();
      tracks_.push_back(t);
    }
    state_.resize(flags);
    for (const Track& t : tracks_) {
      if (const auto* whole = std::get_if<PathGlob>(&t.compiled->glob)) {
        whole->start(state(t, *whole));
      }
    }
  }

  size_t size() const { return path_.size(); }
  std::string_view component(size_t k) const { return path_.text(k); }

  // The verdict on the first k + 1 components, k counting up from 0; `folder`
  // says whether they name a folder. The last matching rule decides.
  IgnoreVerdict next(size_t k, bool folder) {
    IgnoreVerdict verdict = IgnoreVerdict::NoMatch;
    for (Track& t : tracks_) {
      if (k < t.base_parts) continue;
      if (!t.matched && !t.done) advance(t, k, folder);
      // A path that is just the base and an empty component is not below it.
      if (t.matched && (k > t.base_parts || !path_.text(k).empty())) {
        verdict = t.rule->negate ? IgnoreVerdict::Kept : IgnoreVerdict::Ignored;
      }
    }
    return verdict;
  }

 private:
  struct Track {
    const IgnoreRule* rule;
    const CompiledRule* compiled;
    size_t base_parts;     // components of the rule's base
    size_t first_flag;     // where its state starts, for a whole-path pattern
    bool matched = false;  // matches every prefix from here on
    bool done = false;     // can match no prefix from here on
  };

  std::span<char> state(const Track& t, const PathGlob& whole) {
    return std::span(state_).subspan(t.first_flag, whole.state_size());
  }

  // Component k's end counts unless the rule wants folders and this is not one.
  void advance(Track& t, size_t k, bool folder) {
    const bool usable = folder || !t.rule->dir_only;
    if (const auto* one = std::get_if<Glob>(&t.compiled->glob)) {
      // At any depth: one matching component is enough.
      t.matched = usable && one->matches(path_.chars(k));
      return;
    }
    const auto& whole = std::get<PathGlob>(t.compiled->glob);
    const std::span<char> s = state(t, whole);
    t.done = !whole.step(s, path_.chars(k));
    t.matched = usable && whole.accepts(s);
  }

  DecodedPath path_;
  std::vector<CompiledRule> own_;
  std::vector<Track> tracks_;
  std::vector<char> state_;
};

}  // namespace

IgnoreRules new_ignore_rules(std::string root) {
  IgnoreRules rules;
  rules.root = without_trailing_slash(std::move(root));
  return rules;
}

std::vector<IgnoreRule> parse_ignore_text(std::string_view base, std::string_view text) {
  std::vector<IgnoreRule> out;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t lf = text.find('\n', from);
    std::string_view line = text.substr(from, lf - from);
    from = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    // A carriage return goes only with its line feed.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    line = trim_trailing_spaces(line);
    if (line.empty() || line.front() == '#') continue;
    IgnoreRule rule;
    if (line.front() == '!') {
      rule.negate = true;
      line.remove_prefix(1);
    }
    if (line.starts_with("\\#") || line.starts_with("\\!")) line.remove_prefix(1);
    rule.dir_only = line.ends_with('/');
    while (line.ends_with('/')) line.remove_suffix(1);
    if (line.empty()) continue;
    rule.anchored = line.find('/') != std::string_view::npos;
    while (line.starts_with('/')) line.remove_prefix(1);
    if (line.empty()) continue;
    rule.base = std::string(base);
    rule.pattern = std::string(line);
    rule.compiled = std::make_shared<const CompiledRule>(rule);
    out.push_back(std::move(rule));
  }
  return out;
}

void load_gitignore(IgnoreRules& rules, const std::string& folder_path) {
  const std::string folder = without_trailing_slash(folder_path);
  if (!rules.loaded.insert(folder).second) return;
  const std::string parent = parent_of(folder);
  if (parent != folder) load_gitignore(rules, parent);

  std::string base;
  if (!relative_to_root(rules.root, folder, base)) return;
  const std::string file = (folder == "/" ? "" : folder) + "/.gitignore";
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxIgnoreFileBytes) {
    return;
  }
  const auto text = disk::read_whole(file, kMaxIgnoreFileBytes, /*no_follow=*/true);
  if (!text || !utf8::is_valid(*text)) return;
  std::ranges::move(parse_ignore_text(base, *text), std::back_inserter(rules.rules));
}

void load_along_path(IgnoreRules& rules, std::string_view path) {
  std::string folder = rules.root;
  load_gitignore(rules, folder);
  const std::vector<std::string_view> parts = split(path);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!folder.empty() && folder != "/") folder += '/';
    folder += parts[i];
    load_gitignore(rules, folder);
  }
}

IgnoreVerdict rule_verdict(const IgnoreRules& rules, std::string_view path, bool is_dir) {
  Walk walk(rules, path);
  IgnoreVerdict verdict = IgnoreVerdict::NoMatch;
  for (size_t k = 0; k < walk.size(); ++k) verdict = walk.next(k, k + 1 < walk.size() || is_dir);
  return verdict;
}

bool is_ignored(const IgnoreRules& rules, std::string_view path, bool is_dir) {
  Walk walk(rules, path);
  for (size_t k = 0; k < walk.size(); ++k) {
    const bool folder = k + 1 < walk.size() || is_dir;
    switch (walk.next(k, folder)) {
      case IgnoreVerdict::Ignored:
        return true;
      case IgnoreVerdict::Kept:
        continue;
      case IgnoreVerdict::NoMatch:
        break;
    }
    const std::string_view name = walk.component(k);
    if (folder ? is_skipped_dir_name(name) : is_junk_file_name(name)) return true;
  }
  return false;
}

bool is_skipped_dir_name(std::string_view name) {
  return std::ranges::find(kSkippedDirNames, name) != std::end(kSkippedDirNames);
}

bool is_junk_file_name(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name == ".DS_Store" || name == "Thumbs.db") return true;
  for (std::string_view suffix : {".swp", ".swo", ".pyc", ".log"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

}  // namespace snapshot::ignore
