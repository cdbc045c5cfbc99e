/*
 * Judges a shell command or a file path by the user's rules and proposes patterns for new ones.
 * Both checks turn their input into units of keys for evaluate, which holds each key against the
 * rules through glob_match. Shell text goes through split_units, which hands sh text to split_sh
 * and the rest to parse_command and unit_from_parsed; a path becomes one key in rule_path. The
 * same units feed suggested_patterns, whose result travels in an Ask verdict. Nothing is kept
 * between calls but the constant prefix table, so the order that matters is inside evaluate: the
 * whole deny pass comes first.
 */
#include "remote/approval/perm.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "base/glob_walk.h"
#include "base/utf8.h"
#include "remote/shell/parse_sh.h"
#include "remote/shell/program_name.h"
#include "remote/shell/text_lists.h"
#include "remote/shell/unicode_text.h"
#include "remote/texts/display.h"

namespace remote::perm {

namespace {

// The action that commands are judged under. A rule's action is itself a glob, so a rule for "*"
// reaches commands too.
constexpr std::string_view kShell = "shell";

// A count past the end takes all words, and 0 gives an empty string.
std::string join_words(const std::vector<std::string>& words, size_t count) {
  std::string out;
  for (size_t k = 0; k < count && k < words.size(); ++k) {
    if (k > 0) out += ' ';
    out += words[k];
  }
  return out;
}

std::string join_words(const std::vector<std::string>& words) {
  return join_words(words, words.size());
}

// The first occurrence keeps its place, so keys and patterns come out in command order.
void add_unique(std::vector<std::string>& list, std::string text) {
  if (std::ranges::find(list, text) == list.end()) list.push_back(std::move(text));
}

// The glob walk over code points ('*' and '?').
bool glob_whole(const std::vector<char32_t>& s, const std::vector<char32_t>& p) {
  // '?' takes exactly one code point, which is why both sides arrive decoded: over UTF-8 bytes one
  // Hangul syllable would need three of them.
  return orvo::util::glob_walk(
      p.size(), s.size(), [&](size_t t) { return p[t] == '*'; },
      [&](size_t t, size_t i) { return p[t] == '?' || p[t] == s[i]; });
}

// Must be applied to text and pattern alike, or `C:\a` and `C:/a` would not meet. Since a
// backslash in a pattern becomes a slash, '*' and '?' cannot be escaped.
std::string prepare_glob(std::string_view text, bool fold) {
  std::string out(text);
  std::ranges::replace(out, '\\', '/');
  return fold ? full_lower(out) : out;
}

// The last rule of the list that matches the action and the key.
const PermRule* last_match(const std::vector<PermRule>& rules, std::string_view action,
                           std::string_view key, bool fold) {
  // Walks from the back so that a later rule overrides an earlier one: allow `git *` followed by
  // deny `git push *` gives the deny for `git push x`. The result points into `rules` and is good
  // only while that vector is unchanged. `fold` applies to the key, not to the action.
  for (auto it = rules.rbegin(); it != rules.rend(); ++it)
    if (glob_match(action, it->action, false) && glob_match(key, it->pattern, fold)) return &*it;
  return nullptr;
}

std::string denied_message(const PermRule& rule) {
  return "권한 규칙(" + rule_label(rule) + ")에 걸렸습니다";
}

PermVerdict denied(std::string message) {
  PermVerdict v;
  v.kind = PermVerdict::Kind::Denied;
  v.message = std::move(message);
  return v;
}

PermVerdict ask(std::vector<std::string> patterns, const PermRule& rule) {
  PermVerdict v;
  v.kind = PermVerdict::Kind::Ask;
  v.patterns = std::move(patterns);
  v.label = rule_label(rule);
  return v;
}

// The prefix table of the suggested patterns: a key and how many words of a
// command starting with it the pattern keeps.
const std::vector<std::pair<std::string_view, size_t>>& prefix_table() {
  // Built on first use. The keys are views of string literals, so they stay valid as long as the
  // table.
  static const std::vector<std::pair<std::string_view, size_t>> table = [] {
    std::vector<std::pair<std::string_view, size_t>> rows;
    // One word is kept: `rm a b` leads to `rm *`.
    for (std::string_view key :
         {"cat",   "cd",      "chmod",  "chown", "cp",    "echo",  "env",  "export", "grep",
          "kill",  "killall", "ln",     "ls",    "mkdir", "mv",    "ps",   "pwd",    "rm",
          "rmdir", "sleep",   "source", "tail",  "touch", "unset", "which"})
      rows.emplace_back(key, 1);
    // Three words are kept: `gh pr list --web` leads to `gh pr list *`.
    for (std::string_view key : {"aws", "az", "doctl", "gcloud", "gh", "sfdx"})
      rows.emplace_back(key, 3);
    // Two words are kept: `cargo build --release` leads to `cargo build *`.
    for (std::string_view key :
         {"bazel",     "brew",       "bun",      "cargo",     "cdk",    "cf",     "cmake",
          "composer",  "consul",     "crictl",   "deno",      "docker", "eksctl", "firebase",
          "flyctl",    "git",        "go",       "gradle",    "helm",   "heroku", "hugo",
          "ip",        "kind",       "kubectl",  "kustomize", "make",   "mc",     "minikube",
          "mongosh",   "mysql",      "mvn",      "ng",        "npm",    "npx",    "nvm",
          "nx",        "openssl",    "pip",      "pipenv",    "pnpm",   "poetry", "podman",
          "psql",      "pulumi",     "python",   "pyenv",     "rake",   "rbenv",  "redis-cli",
          "rustup",    "serverless", "skaffold", "sls",       "sst",    "swift",  "systemctl",
          "terraform", "tmux",       "turbo",    "ufw",       "vault",  "vercel", "volta",
          "wp",        "yarn"})
      rows.emplace_back(key, 2);
    // These two-word keys win over the one-word rows because rule_prefix tries longer keys first:
    // `docker ps -a` keeps two words, `docker image ls -q` keeps three. It probes at most three
    // words, so a longer key would never be found.
    for (std::string_view key : {"bun run",
                                 "bun x",
                                 "cargo add",
                                 "cargo run",
                                 "consul kv",
                                 "deno task",
                                 "docker builder",
                                 "docker compose",
                                 "docker container",
                                 "docker image",
                                 "docker network",
                                 "docker volume",
                                 "eksctl create",
                                 "git config",
                                 "git remote",
                                 "git stash",
                                 "ip addr",
                                 "ip link",
                                 "ip netns",
                                 "ip route",
                                 "kind create",
                                 "kubectl kustomize",
                                 "kubectl rollout",
                                 "mc admin",
                                 "npm exec",
                                 "npm init",
                                 "npm run",
                                 "npm view",
                                 "openssl req",
                                 "openssl x509",
                                 "pnpm dlx",
                                 "pnpm exec",
                                 "pnpm run",
                                 "podman container",
                                 "podman image",
                                 "pulumi stack",
                                 "terraform workspace",
                                 "vault auth",
                                 "vault kv",
                                 "yarn dlx",
                                 "yarn run"})
      rows.emplace_back(key, 3);
    return rows;
  }();
  return table;
}

std::optional<std::string> quote_error(std::string_view text) {
  // Holds the quote character now open, or 0. The other kind is plain text inside it, so `"it's"`
  // passes while `it's` is an error.
  char open = 0;
  for (char c : text) {
    if (open == 0) {
      if (c == '"' || c == '\'') open = c;
    } else if (c == open) {
      open = 0;
    }
  }
  if (open != 0) return "unterminated-quote";
  return std::nullopt;
}

}  // namespace

bool glob_match(std::string_view text, std::string_view pattern, bool fold) {
  const std::vector<char32_t> s = utf8::decode_all(prepare_glob(text, fold));
  const std::vector<char32_t> p = utf8::decode_all(prepare_glob(pattern, fold));
  // A pattern ending in a space and '*' is first tried without those two characters, so `ls *`
  // meets the bare `ls`; `ls -l` then needs the full pattern below. `ls*` has no space and gets
  // the full walk only.
  if (p.size() >= 2 && p[p.size() - 2] == ' ' && p.back() == '*' &&
      glob_whole(s, std::vector<char32_t>(p.begin(), p.end() - 2)))
    return true;
  return glob_whole(s, p);
}

std::string rule_path(std::string_view work_folder, std::string_view path) {
  std::string p(utf8::trim(path));
  std::ranges::replace(p, '\\', '/');
  // Backslashes are already slashes here, so one test covers both spellings; `C:\x` counts as
  // absolute through its drive letter and is not joined to the work folder.
  const bool absolute =
      p.starts_with('/') ||
      (p.size() >= 2 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) &&
       p[1] == ':');
  std::string key;
  if (absolute) {
    key = p;
  } else {
    // Trailing slashes go so that the join adds exactly one. A work folder of `/` becomes empty,
    // and the path `a` then gives `/a`.
    std::string work(utf8::trim(work_folder));
    std::ranges::replace(work, '\\', '/');
    while (work.ends_with('/')) work.pop_back();
    std::string_view rest = p;
    while (rest.starts_with("./")) rest.remove_prefix(2);
    key = (rest.empty() || rest == ".") ? work : work + "/" + std::string(rest);
  }
  // Parts: "." and empty ones dropped (an empty first part is the root),
  // ".." taking away the part before it; the root and a drive stay.
  std::vector<std::string_view> parts;
  bool first = true;
  for (std::string_view part : collect_split(key, '/')) {
    // `/a` splits into an empty part and `a`. Keeping that first empty part is what puts the
    // leading slash back when the parts are joined.
    const bool root_part = first && part.empty();
    first = false;
    if (!root_part && (part.empty() || part == ".")) continue;
    if (part == "..") {
      // With nothing left to take away, ".." is kept: work folder `w` and path `../../x` give
      // `../x`. The root and a drive are not taken away: `/../x` gives `/x` and `C:/../x` gives
      // `C:/x`.
      if (parts.empty() || parts.back() == "..") {
        parts.push_back(part);
      } else if (parts.size() > 1 || !(parts.back().empty() || parts.back().ends_with(':'))) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // The root alone is a single empty part, which joins to an empty string.
  return out.empty() ? "/" : out;
}

std::string_view effect_label(Effect effect) {
  switch (effect) {
    case Effect::Allow:
      return "허용";
    case Effect::Deny:
      return "거부";
    case Effect::Ask:
      return "확인";
  }
  return "허용";
}

std::string rule_label(const PermRule& rule) {
  return rule.action + " `" + clean_display_text(rule.pattern) + "` " +
         std::string(effect_label(rule.effect));
}

PermVerdict evaluate(const PermSet& set, std::string_view action,
                     const std::vector<UnitKeys>& units, const std::vector<std::string>& patterns,
                     bool fold) {
  // Having nothing to check does not count as allowed: an sh line of just `cd x` yields no unit
  // and stays uncovered.
  if (units.empty()) return PermVerdict::uncovered();
  // Deny is settled over all units before anything may ask or cover: for `ls; rm x` with ask on
  // `ls` and deny on `rm *`, the answer is the denial. `saved` is not read in this pass, so an
  // always-allow entry cannot lift a deny.
  if (!set.rules.empty()) {
    for (const UnitKeys& unit : units) {
      for (const auto* list : {&unit.keys, &unit.guard_keys})
        for (const std::string& key : *list)
          if (const PermRule* rule = last_match(set.rules, action, key, fold);
              rule && rule->effect == Effect::Deny)
            return denied(denied_message(*rule));
    }
  }
  bool all_covered = true;
  for (const UnitKeys& unit : units) {
    bool covered = false;
    for (const auto* list : {&unit.keys, &unit.guard_keys}) {
      // The two lists share one loop, so the address tells which of them is being read.
      const bool guard = list == &unit.guard_keys;
      for (const std::string& key : *list) {
        // A saved match settles this key without looking at `rules`, which silences an ask rule
        // for it. On a guard key it does only that and adds no cover.
        if (last_match(set.saved, action, key, fold)) {
          if (!guard) covered = true;
          continue;
        }
        const PermRule* rule = last_match(set.rules, action, key, fold);
        if (!rule) continue;
        // A deny cannot turn up here, as the first pass would have returned. The first asking key
        // ends the evaluation, even if another key of the same unit already gave cover.
        if (rule->effect == Effect::Ask) return ask(patterns, *rule);
        if (!guard) covered = true;
      }
    }
    // One covering key is enough for a unit, but each unit needs its own: `ls; make` with an allow
    // for `ls *` alone ends uncovered.
    all_covered = all_covered && covered;
  }
  PermVerdict v;
  // The kind stays Covered even when this is false, so a caller has to read both fields.
  v.covered = all_covered;
  return v;
}

PermVerdict evaluate_keys(const PermSet& set, std::string_view action,
                          const std::vector<std::string>& keys,
                          const std::vector<std::string>& patterns, bool fold) {
  std::vector<UnitKeys> units;
  // Separate units make each key need its own cover; within a single unit, one covered key would
  // answer for the rest.
  for (const std::string& key : keys) units.push_back({.keys = {key}, .guard_keys = {}});
  return evaluate(set, action, units, patterns, fold);
}

PermVerdict check_path_rules(const PermSet& set, std::string_view action,
                             std::string_view work_folder, std::string_view path, bool fold) {
  std::vector<std::string> patterns;
  if (action == "read" || action == "edit") patterns.emplace_back("*");
  return evaluate_keys(set, action, {rule_path(work_folder, path)}, patterns, fold);
}

PermVerdict check_shell_rules(const PermSet& set, std::string_view command, Shell shell) {
  const SplitResult split = split_units(command, shell);
  if (!split) {
    // Without units no pattern can be compared, so a shell deny rule refuses the command whatever
    // its pattern says: a deny on `rm *` also stops a line that fails with "heredoc". The first
    // such rule in list order is the one named.
    for (const PermRule& rule : set.rules)
      if (rule.effect == Effect::Deny && glob_match(kShell, rule.action, false))
        return denied("명령의 구조를 나눠 볼 수 없어(" + split.error() + ") 거부 규칙(" +
                      rule_label(rule) +
                      ")과 맞춰 보지 못했습니다. 단순한 명령으로 나눠 다시 하세요");
    // Reached only when no shell deny rule exists. There are no units to derive suggestions from,
    // so the pattern list is empty.
    for (const PermRule& rule : set.rules)
      if (rule.effect == Effect::Ask && glob_match(kShell, rule.action, false))
        return ask({}, rule);
    return PermVerdict::uncovered();
  }
  std::vector<UnitKeys> units;
  for (const RuleUnit& unit : *split) {
    UnitKeys keys{.keys = {unit.text}, .guard_keys = unit.guard_keys};
    keys.keys.insert(keys.keys.end(), unit.extra_keys.begin(), unit.extra_keys.end());
    units.push_back(std::move(keys));
  }
  // Keys are compared case-sensitively for sh, where `LS` and `ls` are different names, and folded
  // for the other shells.
  return evaluate(set, kShell, units, suggested_patterns(*split), shell != Shell::Sh);
}

SplitResult split_units(std::string_view command, Shell shell) {
  if (shell == Shell::Sh) return split_sh(command, 0);
  if (auto error = quote_error(command)) return std::unexpected(*error);
  const ParsedCommand parsed = parse_command(command, shell);
  // Text decided at run time cannot be compared with a pattern, so it becomes a split error and
  // meets the stricter branch of check_shell_rules.
  if (parsed.dynamic) return std::unexpected("dynamic-execution");
  std::vector<RuleUnit> units;
  // A program starting with '[' gives no unit and so neither needs cover nor blocks it. The loop
  // variable hides the parameter of the same name.
  for (const SimpleCommand& command : parsed.commands)
    if (!command.program.starts_with('[')) units.push_back(unit_from_parsed(command));
  return units;
}

RuleUnit unit_from_parsed(const SimpleCommand& command) {
  RuleUnit unit;
  unit.words.push_back(command.written.empty() ? command.program : command.written);
  unit.words.insert(unit.words.end(), command.args.begin(), command.args.end());
  unit.text = join_words(unit.words);
  const std::string lowered_text = utf8::ascii_lower(unit.text);
  // The resolved program and its alias target become further keys, so a rule on either name also
  // meets a command typed under the other.
  std::vector<std::string> names{command.program};
  if (command.alias_of) names.push_back(*command.alias_of);
  for (const std::string& name : names) {
    std::vector<std::string> words{name};
    words.insert(words.end(), command.args.begin(), command.args.end());
    std::string key = join_words(words);
    // Keys differing from the text only in ASCII case are left out, because split_units comes here
    // for shells whose keys are compared folded anyway.
    if (utf8::ascii_lower(key) != lowered_text) add_unique(unit.extra_keys, std::move(key));
  }
  return unit;
}

std::vector<std::string> rule_prefix(const std::vector<std::string>& words) {
  if (words.empty()) return {};
  const size_t n = std::min<size_t>(words.size(), 3);
  // Longest key first. For `npm run build --watch` the probe `npm run build` has no row, `npm run`
  // has one with count 3, and the result is `npm run build`. For a bare `npm run`, n is 2 and caps
  // the count. Keys are compared exactly, case included.
  for (size_t k = n; k >= 1; --k) {
    const std::string key = join_words(words, k);
    for (const auto& [row, count] : prefix_table())
      if (row == key) return {words.begin(), words.begin() + std::min(n, count)};
  }
  // A program without a row keeps just its own name.
  return {words.front()};
}

std::vector<std::string> suggested_patterns(const std::vector<RuleUnit>& units) {
  std::vector<std::string> out;
  for (const RuleUnit& unit : units) {
    const std::vector<std::string> prefix = rule_prefix(unit.words);
    if (!prefix.empty()) add_unique(out, join_words(prefix) + " *");
  }
  return out;
}

std::vector<std::string> patterns_for_command(std::string_view command, Shell shell) {
  const SplitResult split = split_units(command, shell);
  if (!split) return {};
  return suggested_patterns(*split);
}

Result<void> validate_rule(std::string_view action, std::string_view pattern) {
  constexpr std::string_view kActions[] = {"*", "shell", "read", "edit"};
  if (std::ranges::find(kActions, action) == std::end(kActions))
    return fail("action 은 *, shell, read, edit 중 하나여야 한다");
  // The length limit counts trimmed bytes, but line breaks are sought in the untrimmed pattern, so
  // a trailing newline is refused. The explicit length 3 matters: the literal begins with a NUL
  // and would otherwise read as empty.
  const std::string_view trimmed = utf8::trim(pattern);
  if (trimmed.empty() || trimmed.size() > 500 ||
      pattern.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return fail("pattern 은 비지 않은 한 줄(500바이트 이하)이어야 한다");
  return {};
}

std::optional<Effect> parse_effect(std::string_view word) {
  // Blanks and ASCII case are forgiven, so ` Deny ` is read as deny; other words give no value
  // rather than a default.
  const std::string lowered = utf8::ascii_lower(utf8::trim(word));
  if (lowered == "allow") return Effect::Allow;
  if (lowered == "deny") return Effect::Deny;
  if (lowered == "ask") return Effect::Ask;
  return std::nullopt;
}

PermRule new_rule(std::string_view action, std::string_view pattern, Effect effect) {
  return PermRule{.action = std::string(action), .pattern = std::string(pattern), .effect = effect};
}

std::vector<std::string> drop_reserved_words(const std::vector<std::string>& words) {
  // Compared as whole words, so `done` goes and `done.txt` stays.
  constexpr std::string_view kReserved[] = {"!", "{", "}", "do", "fi", "then", "else", "done"};
  std::vector<std::string> out;
  for (const std::string& w : words)
    if (std::ranges::find(kReserved, std::string_view(w)) == std::end(kReserved)) out.push_back(w);
  return out;
}

bool has_non_deny_rule(const std::vector<PermRule>& rules, std::string_view action) {
  // The action is compared literally here, not as a glob as in last_match: a rule for "*" counts
  // only when "*" is asked for.
  return std::ranges::any_of(
      rules, [&](const PermRule& r) { return r.action == action && r.effect != Effect::Deny; });
}

}  // namespace remote::perm
